#pragma once

#include "base/UnicodeText.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/*
 * Field-by-field equality and hashing of the library values. Texts count as equal when
 * they are canonically equivalent and hash in canonical form, reals compare by numeric
 * value, and an absent optional differs from every present one.
 */

[[nodiscard]] inline bool sameValue(const std::string& a, const std::string& b) {
    return canonicallyEqual(a, b);
}

[[nodiscard]] inline bool sameValue(const std::optional<std::string>& a,
                                    const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || canonicallyEqual(*a, *b));
}

[[nodiscard]] inline bool sameValue(const std::vector<std::string>& a,
                                    const std::vector<std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!canonicallyEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

template <typename T> [[nodiscard]] bool sameValue(const T& a, const T& b) {
    return a == b;
}

/** Combines field hashes in order; feed every field, absent optionals included. */
class HashBuilder {
public:
    HashBuilder& add(std::string_view text) { return mix(canonicalHash(text)); }
    HashBuilder& add(const std::string& text) { return add(std::string_view(text)); }
    HashBuilder& add(const char* text) { return add(std::string_view(text)); }
    HashBuilder& add(int64_t value) { return mix(static_cast<uint64_t>(value)); }
    HashBuilder& add(bool value) { return mix(value ? 1 : 0); }
    HashBuilder& add(double value) {
        // 0.0 and -0.0 are equal values, so they must hash alike.
        if (value == 0.0) {
            value = 0.0;
        }
        return mix(std::bit_cast<uint64_t>(value));
    }
    template <typename T> HashBuilder& add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) {
            add(*value);
        }
        return *this;
    }
    HashBuilder& add(const std::vector<std::string>& values) {
        add(static_cast<int64_t>(values.size()));
        for (const auto& value : values) {
            add(value);
        }
        return *this;
    }

    [[nodiscard]] size_t value() const noexcept { return static_cast<size_t>(mState); }

private:
    HashBuilder& mix(uint64_t value) {
        // splitmix64 finaliser over the running state: cheap and spreads every bit.
        uint64_t z = mState ^ (value + 0x9e3779b97f4a7c15ULL + (mState << 6) + (mState >> 2));
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        mState = z ^ (z >> 31);
        return *this;
    }

    uint64_t mState = 0x84222325cbf29ce4ULL;
};

} // namespace vorrata
