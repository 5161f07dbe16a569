/*
 * Owns an FFTW plan together with the input and output buffers it was made for, so execute needs
 * no arguments. Making and destroying plans goes through one process-wide lock; executing does not
 * take it.
 */
#include "lib/fftw/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <stdexcept>

namespace vorrata {

namespace {
// FFTW's planner is not thread-safe; execution of distinct plans is.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}
} // namespace

RealFft::RealFft(size_t size) : mSize(size) {
    if (size < 2) {
        throw std::runtime_error("an FFT needs at least 2 samples");
    }
    std::lock_guard lock(plannerMutex());
    mInput = fftwf_alloc_real(size);
    auto* out = fftwf_alloc_complex(size / 2 + 1);
    mOutput = reinterpret_cast<std::complex<float>*>(out);
    if (mInput && out) {
        mPlan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), mInput, out, FFTW_ESTIMATE);
    }
    // The destructor does not run when a constructor throws, so the buffers are released here.
    if (!mPlan) {
        fftwf_free(mInput);
        fftwf_free(out);
        throw std::runtime_error("cannot plan an FFT of " + std::to_string(size) + " samples");
    }
    // Fresh FFTW memory is uninitialised; zeros make an early execute well defined.
    std::fill_n(mInput, size, 0.0f);
}

RealFft::~RealFft() {
    std::lock_guard lock(plannerMutex());
    fftwf_destroy_plan(mPlan);
    fftwf_free(mInput);
    fftwf_free(mOutput);
}

void RealFft::execute() noexcept {
    fftwf_execute(mPlan);
}

} // namespace vorrata
