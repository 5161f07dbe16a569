#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Counts the values of a JSON text (containers, strings, numbers and literals; keys aside) as
 * its bytes arrive, in pieces of any size, without building anything or checking the grammar:
 * a text that is not JSON is counted as best it can be and left to the parser to refuse. Its
 * memory is one flag per level of nesting, at most `maxDepth`. One thread.
 */
class JsonValueCounter {
public:
    JsonValueCounter(uint64_t maxValues, size_t maxDepth) noexcept
        : mMaxValues(maxValues), mMaxDepth(maxDepth) {}

    /** Reads the next bytes; false, from then on, once the text holds more values than
     *  `maxValues` or nests deeper than `maxDepth`. */
    bool feed(std::string_view bytes);

    [[nodiscard]] bool exceeded() const noexcept { return mExceeded; }
    [[nodiscard]] uint64_t values() const noexcept { return mValues; }

private:
    void count() noexcept;
    void open(bool object);

    uint64_t mMaxValues;
    size_t mMaxDepth;
    uint64_t mValues = 0;
    /** Whether each open container is an object. */
    std::vector<bool> mObjects;
    bool mInString = false;
    bool mEscaped = false;
    bool mInToken = false;
    bool mExpectKey = false;
    bool mExceeded = false;
};

} // namespace vorrata
