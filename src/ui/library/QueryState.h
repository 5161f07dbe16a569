#pragma once

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace vorrata {

/** A read that was called off before it finished; its page shows nothing (loading). */
class QueryCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "The read was cancelled."; }
};

/**
 * What a detail page shows for one read from the library: its result, the failure text, or
 * nothing yet (loading, also after a cancelled read). A plain value.
 */
template <typename T> struct QueryState {
    enum class Kind { Ready, Failed, Loading };

    Kind kind = Kind::Loading;
    T value{};
    std::string error; // the failure's description, shown after the page's prefix

    static QueryState ready(T result) { return {Kind::Ready, std::move(result), {}}; }
    static QueryState failed(std::string description) {
        return {Kind::Failed, T{}, std::move(description)};
    }
    static QueryState loading() { return {}; }

    [[nodiscard]] bool isReady() const noexcept { return kind == Kind::Ready; }
    [[nodiscard]] bool isFailed() const noexcept { return kind == Kind::Failed; }
    [[nodiscard]] bool isLoading() const noexcept { return kind == Kind::Loading; }
};

/** What detail pages show before a failure's description, and for an empty read. */
namespace QueryTexts {
inline constexpr std::string_view albumTracksFailure = "Could not read this album's tracks. ";
inline constexpr std::string_view albumTracksEmpty =
    "No tracks. The library knows this album but none of its songs.";
inline constexpr std::string_view artistAlbumsFailure = "Could not read this artist's albums. ";
inline constexpr std::string_view artistAlbumsEmpty =
    "No albums. This artist has songs in the library but nothing grouped under an album.";
inline constexpr std::string_view artistSongsFailure = "Could not read this artist's songs. ";
inline constexpr std::string_view artistSongsEmpty =
    "No songs grouped under an album for this artist.";
inline constexpr std::string_view playlistFailure = "Could not read this playlist. ";
} // namespace QueryTexts

/**
 * A page's read key: the entity's id, "#", the library model's reload token in decimal
 * ("abc#7"), so a reload or another entity reads again.
 */
[[nodiscard]] inline std::string queryKey(std::string_view id, int64_t reloadToken) {
    std::string key(id);
    key += '#';
    key += std::to_string(reloadToken);
    return key;
}

/**
 * One read of a page, restarted whenever its key changes: each new key bumps a generation and
 * awaits the read; its outcome is stored only while that generation is still the newest and
 * the owner lives, so an older read finishing late never replaces a newer list and a closed
 * page is never touched. Nothing changes when a read starts: the page keeps its last state
 * until the new read ends. Main thread only; a member of its owner.
 */
template <typename T> class KeyedQuery {
public:
    using Read = std::function<QCoro::Task<T>()>;

    /** `changed` runs after each stored outcome. */
    KeyedQuery(QObject* owner, std::function<void()> changed)
        : mOwner(owner), mChanged(std::move(changed)) {}

    KeyedQuery(const KeyedQuery&) = delete;
    KeyedQuery& operator=(const KeyedQuery&) = delete;

    /** Starts `read` for `key`; the key it already has does nothing. */
    void setKey(std::string key, Read read) {
        if (mStarted && key == mKey) {
            return;
        }
        mStarted = true;
        mKey = std::move(key);
        const uint64_t generation = ++mGeneration;
        run(generation, std::move(read));
    }

    /** Reads again under the current key (a retry the page asks for). */
    void restart(Read read) {
        const uint64_t generation = ++mGeneration;
        run(generation, std::move(read));
    }

    /** Drops the reads under way: their outcomes are never stored. */
    void cancel() noexcept { ++mGeneration; }

    [[nodiscard]] const QueryState<T>& state() const noexcept { return mState; }
    [[nodiscard]] const std::string& key() const noexcept { return mKey; }
    /** Stores a state directly (a page's own edit of its list). */
    void setState(QueryState<T> state) { mState = std::move(state); }

private:
    QCoro::Task<> run(uint64_t generation, Read read) {
        QPointer<QObject> owner(mOwner);
        QueryState<T> outcome;
        try {
            auto pending = read();
            T value = co_await std::move(pending);
            outcome = QueryState<T>::ready(std::move(value));
        } catch (const QueryCancelled&) {
            // Not a failure: a newer read replaces this one.
            outcome = QueryState<T>::loading();
        } catch (const std::exception& error) {
            outcome = QueryState<T>::failed(error.what());
        }
        // The owner holds this query: once it is gone, `this` is too.
        if (!owner || generation != mGeneration) {
            co_return;
        }
        mState = std::move(outcome);
        if (mChanged) {
            mChanged();
        }
    }

    QObject* mOwner;
    std::function<void()> mChanged;
    std::string mKey;
    bool mStarted = false;
    uint64_t mGeneration = 0;
    QueryState<T> mState;
};

} // namespace vorrata
