#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * How much tree a JSON text from outside may build. A text is refused, before its tree grows
 * further, once it nests deeper than `maxDepth` or holds more values than `minValues` plus one
 * for every `bytesPerValue` bytes of text: a hostile peer's nesting and tiny values cost many
 * times their bytes in memory, a real document never comes near either bound.
 */
struct JsonBounds {
    size_t maxDepth = 64;
    size_t bytesPerValue = 4;
    size_t minValues = 1024;

    [[nodiscard]] size_t valueBudget(size_t textBytes) const noexcept {
        return minValues + textBytes / (bytesPerValue ? bytesPerValue : 1);
    }
};

// Builds the tree through nlohmann's own DOM builder, stopping the parse at the first value
// past the bounds.
template <class Json> class BoundedJsonSax {
public:
    using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    BoundedJsonSax(Json& root, const JsonBounds& bounds, size_t textBytes)
        : mDom(root, false), mMaxDepth(bounds.maxDepth), mBudget(bounds.valueBudget(textBytes)) {}

    bool null() { return value() && mDom.null(); }
    bool boolean(bool v) { return value() && mDom.boolean(v); }
    bool number_integer(number_integer_t v) { return value() && mDom.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return value() && mDom.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) {
        return value() && mDom.number_float(v, s);
    }
    bool string(string_t& v) { return value() && mDom.string(v); }
    bool binary(binary_t& v) { return value() && mDom.binary(v); }
    bool start_object(size_t n) { return open() && mDom.start_object(n); }
    bool key(string_t& v) { return mDom.key(v); }
    bool end_object() {
        --mDepth;
        return mDom.end_object();
    }
    bool start_array(size_t n) { return open() && mDom.start_array(n); }
    bool end_array() {
        --mDepth;
        return mDom.end_array();
    }
    template <class Exception>
    bool parse_error(size_t position, const std::string& token, const Exception& error) {
        return mDom.parse_error(position, token, error);
    }

    [[nodiscard]] bool exceeded() const noexcept { return mExceeded; }

private:
    bool value() {
        if (++mValues > mBudget) {
            mExceeded = true;
            return false;
        }
        return true;
    }
    bool open() {
        if (!value()) {
            return false;
        }
        if (++mDepth > mMaxDepth) {
            mExceeded = true;
            return false;
        }
        return true;
    }

    Dom mDom;
    size_t mMaxDepth;
    size_t mBudget;
    size_t mDepth = 0;
    size_t mValues = 0;
    bool mExceeded = false;
};

/** Why parseJsonBounded refused a text. */
enum class JsonRefusal { None, NotJson, TooLarge };

/**
 * The tree of `text`, or a discarded value (`is_discarded()`) when the text is not one JSON
 * value or goes past `bounds`; `why` tells which. Never throws for bad input.
 */
template <class Json = nlohmann::json>
[[nodiscard]] Json parseJsonBounded(std::string_view text, const JsonBounds& bounds = {},
                                    JsonRefusal* why = nullptr) {
    Json root;
    BoundedJsonSax<Json> sax(root, bounds, text.size());
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text.begin(), text.end(), &sax,
                                 nlohmann::json::input_format_t::json, true);
    } catch (const nlohmann::json::exception&) {
        // Malformed text: reported through `why`, as every other refusal.
        parsed = false;
    }
    if (why) {
        *why = parsed ? JsonRefusal::None
                      : (sax.exceeded() ? JsonRefusal::TooLarge : JsonRefusal::NotJson);
    }
    if (!parsed) {
        return Json(nlohmann::json::value_t::discarded);
    }
    return root;
}

} // namespace vorrata
