#pragma once

#include <complex>
#include <cstddef>

struct fftwf_plan_s;

namespace vorrata {

/**
 * A forward real-to-complex FFT of one fixed size, single precision, planned once at
 * construction. `output()[k]` is the plain (unscaled) transform X[k] for k = 0 ... size/2.
 * One thread at a time per object; construction may happen on any thread (planning is
 * serialised, as FFTW requires).
 */
class RealFft {
public:
    /** Plans a transform of `size` samples (size ≥ 2). Throws std::runtime_error on failure. */
    explicit RealFft(size_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    [[nodiscard]] size_t size() const noexcept { return mSize; }

    /** The `size` input samples; fill before `execute`. */
    [[nodiscard]] float* input() noexcept { return mInput; }

    /** The size/2 + 1 output bins of the last `execute`. */
    [[nodiscard]] const std::complex<float>* output() const noexcept { return mOutput; }

    /** Transforms `input()` into `output()`. Allocates nothing. */
    void execute() noexcept;

private:
    size_t mSize;
    float* mInput = nullptr;
    std::complex<float>* mOutput = nullptr;
    fftwf_plan_s* mPlan = nullptr;
};

} // namespace vorrata
