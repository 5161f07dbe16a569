#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * Appends compact JSON to one string, for documents too large to build as a tree first. The
 * caller writes keys and values in document order; commas are placed here. Text that is not
 * UTF-8 is written with U+FFFD in place of each bad sequence, so one odd file name never spoils
 * a document. A double that is not finite is the caller's to leave out: `number(double)`
 * refuses it by writing nothing and returning false, and the caller skips its key beforehand
 * with `isFinite`. Never writes null. One thread.
 */
class JsonWriter {
public:
    /**
     * A key escaped once, for documents that write the same keys many times over: its text
     * is kept with the comma that may go before it, so writing it is one copy.
     */
    class Key {
    public:
        explicit Key(std::string_view name);

    private:
        friend class JsonWriter;
        std::string mText; // ,"name":
    };

    explicit JsonWriter(size_t reserve = 0) { mOut.reserve(reserve); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    /** The next member's key; the value follows. */
    void key(std::string_view name);
    void key(const Key& name);

    void string(std::string_view text);
    void number(int64_t value);
    /** Shortest text that reads back as the same double; false (nothing written) when not finite.
     */
    bool number(double value);
    void boolean(bool value);

    /** Key and value in one call. */
    void member(std::string_view name, std::string_view text) {
        key(name);
        string(text);
    }
    void member(std::string_view name, const char* text) { member(name, std::string_view(text)); }
    void member(std::string_view name, int64_t value) {
        key(name);
        number(value);
    }
    void member(std::string_view name, bool value) {
        key(name);
        boolean(value);
    }
    void member(const Key& name, std::string_view text) {
        key(name);
        string(text);
    }
    void member(const Key& name, const char* text) { member(name, std::string_view(text)); }
    void member(const Key& name, int64_t value) {
        key(name);
        number(value);
    }
    void member(const Key& name, bool value) {
        key(name);
        boolean(value);
    }
    /** Pasted as it stands: `json` must be one complete JSON value made by a trusted writer. */
    void raw(std::string_view json);
    /**
     * Further elements of the open array, pasted as they stand: `json` is what another writer
     * wrote between the brackets of an array (values and their commas), or nothing.
     */
    void elements(std::string_view json);

    [[nodiscard]] static bool isFinite(double value) noexcept;

    [[nodiscard]] const std::string& text() const& noexcept { return mOut; }
    [[nodiscard]] std::string take() && { return std::move(mOut); }

private:
    void beforeValue();
    /** `text` as a JSON string, then `after` as it stands. */
    void writeString(std::string_view text, std::string_view after = {});

    std::string mOut;
    // Whether the innermost open container already holds an element.
    std::vector<char> mHasElement;
    bool mAfterKey = false;
};

} // namespace vorrata
