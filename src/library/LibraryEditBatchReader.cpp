#include "library/LibraryEditBatchReader.h"

#include "base/BoundedJson.h"
#include "base/JsonTextRepair.h"
#include "library/LibraryEditJson.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace vorrata {
namespace {

using nlohmann::json;

// The nesting of a batch: the batch object, its "edits" array, then each edit.
constexpr size_t kEditsDepth = 2;
constexpr size_t kEditDepth = 3;

// The string member `key` of an edit's tree, if it has one.
std::optional<std::string> stringMember(const json& edit, const char* key) {
    if (!edit.is_object()) {
        return std::nullopt;
    }
    auto found = edit.find(key);
    if (found == edit.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// Reads the events of a whole batch text and builds only the edits that fit; every other
// value is passed over with nothing kept but the nesting depth.
class BatchStartSax {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    using Reading = LibraryEditBatchStart::Reading;

    BatchStartSax(size_t maxValues, size_t maxDepth, bool withoutTracks)
        : mMaxValues(maxValues), mMaxDepth(maxDepth), mWithoutTracks(withoutTracks) {}

    bool null() { return scalar(json(nullptr)); }
    bool boolean(bool v) { return scalar(json(v)); }
    bool number_integer(number_integer_t v) { return scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) { return scalar(json(v)); }
    bool number_float(number_float_t v, const string_t&) { return scalar(json(v)); }
    bool string(string_t& v) { return scalar(json(std::move(v))); }
    bool binary(binary_t&) { return false; } // no JSON text holds one
    bool start_object(size_t) { return open(json::object()); }
    bool start_array(size_t) { return open(json::array()); }
    bool key(string_t& v) {
        if (mDepth == 1) {
            mRootKey = std::move(v);
        } else if (mInEdits && mDepth >= kEditDepth &&
                   (mMode == Mode::Build || (mMode == Mode::IdOnly && mDepth == kEditDepth))) {
            mKey = std::move(v);
        }
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(size_t position, const std::string&, const Exception&) {
        mErrorAt = position;
        return false;
    }

    [[nodiscard]] bool tooDeep() const noexcept { return mTooDeep; }
    /** Where the parse failed: the characters read, one past the text at its end. */
    [[nodiscard]] size_t errorAt() const noexcept { return mErrorAt; }

    /**
     * For a text cut short: what an edit the cut ended leaves. The first edit of the text is
     * alone larger than what was kept of the batch, so it is read for its id alone; any later
     * one waits for an upload of its own.
     */
    void endAtCut() {
        if (!mInEdits || mDepth <= kEditsDepth) {
            return; // between edits, or after them
        }
        if (mMode == Mode::Skip) {
            return; // counted as left over when it began
        }
        if (mMode == Mode::IdOnly && mEditValues > mMaxValues) {
            keepIdAlone(Reading::PastValues, "alone holds more values than an upload settles");
            return;
        }
        if (!mBatch.edits.empty() || mBatch.leftOver > 0) {
            ++mBatch.leftOver;
            return;
        }
        keepIdAlone(Reading::PastValues, "is alone larger than an upload takes");
    }

    /** The batch read; throws LibraryEditJsonError when the text held none. */
    LibraryEditBatchStart take() {
        if (!mRootIsObject) {
            throw LibraryEditJsonError("batch: not an object");
        }
        if (!mSawEdits) {
            throw LibraryEditJsonError("batch: edits is missing");
        }
        if (!mEditsIsArray) {
            throw LibraryEditJsonError("batch: edits must be an array of edits");
        }
        return std::move(mBatch);
    }

private:
    // How the edit now being read is kept: whole; by its id and type alone (it went past the
    // values left); not at all (it, or an edit before it, is left over).
    enum class Mode { Build, IdOnly, Skip };

    // A value begins at the current depth: the root, a member of the batch, an edit, or a
    // part of one.
    void begin(bool isObject, bool isArray) {
        if (mDepth == 0) {
            mRootIsObject = isObject;
            return;
        }
        if (mDepth == 1) {
            if (mRootKey == "edits") {
                // As the tree reader: the last "edits" of the object counts.
                mBatch = {};
                mTotal = 0;
                mMode = Mode::Build;
                mSawEdits = true;
                mEditsIsArray = isArray;
                mInEdits = isArray;
            }
            return;
        }
        if (!mInEdits) {
            return;
        }
        if (mDepth == kEditsDepth) {
            startEdit();
        }
        ++mEditValues;
        if (mMode == Mode::Build && mTotal + mEditValues > mMaxValues) {
            keepIdOnly();
        }
    }

    void startEdit() {
        mEditValues = 0;
        mEdit = json();
        mStack.clear();
        if (mMode == Mode::Skip) {
            ++mBatch.leftOver;
        } else {
            mMode = Mode::Build;
        }
    }

    void keepIdOnly() {
        mMode = Mode::IdOnly;
        mStack.clear();
        if (!mEdit.is_object()) {
            mEdit = json();
            return;
        }
        json kept = json::object();
        for (const char* name : {"id", "type"}) {
            auto found = mEdit.find(name);
            if (found != mEdit.end() && found->is_string()) {
                kept[name] = std::move(*found);
            }
        }
        mEdit = std::move(kept);
    }

    // Puts `value` in the edit's tree where the parse is; the new value's address.
    json* place(json value) {
        if (mStack.empty()) {
            mEdit = std::move(value);
            return &mEdit;
        }
        json& parent = *mStack.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[mKey];
        slot = std::move(value);
        return &slot;
    }

    bool scalar(json value) {
        begin(false, false);
        if (!mInEdits || mDepth < kEditsDepth) {
            return true;
        }
        if (mMode == Mode::Build) {
            place(std::move(value));
        } else if (mMode == Mode::IdOnly && mDepth == kEditDepth && mEdit.is_object() &&
                   (mKey == "id" || mKey == "type") && value.is_string()) {
            mEdit[mKey] = std::move(value);
        }
        if (mDepth == kEditsDepth) {
            finishEdit();
        }
        return true;
    }

    bool open(json container) {
        begin(container.is_object(), container.is_array());
        if (mInEdits && mDepth >= kEditsDepth && mMode == Mode::Build) {
            mStack.push_back(place(std::move(container)));
        } else if (mInEdits && mDepth == kEditsDepth && mMode == Mode::IdOnly &&
                   container.is_object()) {
            mEdit = json::object(); // an edit past the values from its first: its id is kept
        }
        if (++mDepth > mMaxDepth) {
            mTooDeep = true;
            return false;
        }
        return true;
    }

    bool close() {
        --mDepth;
        if (!mInEdits) {
            return true;
        }
        if (mDepth == 1) {
            mInEdits = false; // the edits array ended
            return true;
        }
        if (mMode == Mode::Build && !mStack.empty()) {
            mStack.pop_back();
        }
        if (mDepth == kEditsDepth) {
            finishEdit();
        }
        return true;
    }

    void finishEdit() {
        if (mMode == Mode::Build) {
            mTotal += mEditValues;
            if (mWithoutTracks && mEdit.is_object()) {
                mEdit.erase("track");
            }
            try {
                push(libraryEditFromJson(mEdit), Reading::Whole, {});
            } catch (const LibraryEditJsonError& error) {
                // The other edits stand: this one is kept by its id, if it has one.
                keepIdAlone(Reading::Unreadable, error.what(), false);
            }
        } else if (mMode == Mode::IdOnly && mEditValues <= mMaxValues) {
            // It fits an upload of its own: a later one, and so every edit after it.
            mMode = Mode::Skip;
            ++mBatch.leftOver;
        } else if (mMode == Mode::IdOnly) {
            keepIdAlone(Reading::PastValues, "alone holds more values than an upload settles");
            mMode = Mode::Build;
        }
        mEdit = json();
    }

    void push(LibraryEdit edit, Reading reading, std::string problem) {
        mBatch.edits.push_back(std::move(edit));
        mBatch.readings.push_back(reading);
        mBatch.problems.push_back(std::move(problem));
    }

    // The edit being read, kept by its id (and its type, `withType`) alone; one without an id
    // is kept as naming none.
    void keepIdAlone(Reading reading, std::string problem, bool withType = true) {
        const std::optional<std::string> id = stringMember(mEdit, "id");
        LibraryEdit edit;
        edit.id = id.value_or("");
        edit.change = {LibraryEdit::Unknown{withType ? stringMember(mEdit, "type").value_or("")
                                                     : std::string()}};
        push(std::move(edit), id ? reading : Reading::NoId, std::move(problem));
    }

    const size_t mMaxValues;
    const size_t mMaxDepth;
    const bool mWithoutTracks;
    size_t mErrorAt = 0;
    size_t mDepth = 0;
    bool mTooDeep = false;
    bool mRootIsObject = false;
    bool mSawEdits = false;
    bool mEditsIsArray = false;
    bool mInEdits = false;
    std::string mRootKey;
    std::string mKey;
    Mode mMode = Mode::Build;
    // The values of the edits read whole so far, and of the edit being read.
    size_t mTotal = 0;
    size_t mEditValues = 0;
    json mEdit;
    std::vector<json*> mStack;
    LibraryEditBatchStart mBatch;
};

} // namespace

LibraryEditBatchStart libraryEditBatchStartFromJsonText(std::string_view text, size_t maxValues,
                                                        const BatchStartOptions& options) {
    // Whether `sax` read a batch out of `input`, the text's end (at a cut) ending it.
    auto read = [&](BatchStartSax& sax, std::string_view input) {
        bool parsed = false;
        try {
            parsed =
                json::sax_parse(input.begin(), input.end(), &sax, json::input_format_t::json, true);
        } catch (const json::exception&) {
            parsed = false;
        }
        if (!parsed && options.cut && !sax.tooDeep() && sax.errorAt() > input.size()) {
            sax.endAtCut();
            return true;
        }
        return parsed;
    };
    const size_t maxDepth = JsonBounds{}.maxDepth;
    BatchStartSax sax(maxValues, maxDepth, options.withoutTracks);
    if (read(sax, text)) {
        return sax.take();
    }
    if (!sax.tooDeep()) {
        if (const std::optional<std::string> repaired = repairedJsonText(text)) {
            BatchStartSax again(maxValues, maxDepth, options.withoutTracks);
            if (read(again, *repaired)) {
                return again.take();
            }
        }
    }
    throw LibraryEditJsonError(sax.tooDeep() ? "JSON text nested too deep" : "not JSON text");
}

} // namespace vorrata
