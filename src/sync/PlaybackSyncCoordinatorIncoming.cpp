#include "base/Log.h"
#include "database/PlaySyncStore.h"
#include "sync/PlaybackSyncCoordinator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "PlaybackSyncCoordinator";

// C0 and C1 controls and DEL as \u00XX, so relay text cannot forge lines or terminal controls.
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = 0x100;
        if (byte < 0x20 || byte == 0x7f) {
            code = byte;
        } else if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                code = next;
                ++i;
            }
        }
        if (code == 0x100) {
            out.push_back(text[i]);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", code);
            out += escaped;
        }
    }
    return out;
}

} // namespace

QCoro::Task<void> PlaybackSyncCoordinator::handle(SyncMessage message) {
    using M = SyncMessage;
    if (auto* history = std::get_if<M::HistorySync>(&message.value)) {
        auto applying = applyHistory(std::move(history->events));
        co_await std::move(applying);
    } else if (auto* recency = std::get_if<M::RecencySync>(&message.value)) {
        auto applying = applyRecency(std::move(recency->items));
        co_await std::move(applying);
    } else if (auto* session = std::get_if<M::SessionSync>(&message.value)) {
        // This computer never offers its own session.
        if (session->sourceDeviceId != mIdentity.id) {
            mReceivedSession = std::move(session->session);
            // An empty id names no device a pause could be sent to.
            mReceivedSourceDeviceId =
                session->sourceDeviceId.empty()
                    ? std::nullopt
                    : std::optional<std::string>(std::move(session->sourceDeviceId));
            refreshOffer();
        }
    } else if (auto* command = std::get_if<M::RemoteCommandReceived>(&message.value)) {
        if (command->command == PlayerCommandDto::pause()) {
            handleRemotePause();
        }
    } else if (auto* list = std::get_if<M::DeviceList>(&message.value)) {
        applyDeviceList(list->devices);
    } else if (auto* wishlist = std::get_if<M::WishlistSync>(&message.value)) {
        auto applying = applyWishlist(std::move(wishlist->items));
        co_await std::move(applying);
    } else if (auto* remove = std::get_if<M::WishlistRemove>(&message.value)) {
        auto removing = removeWishlistItem(std::move(remove->id), remove->serverSeq);
        co_await std::move(removing);
    } else if (auto* edits = std::get_if<M::EditsSync>(&message.value)) {
        auto applying = applyRelayEdits(std::move(edits->edits));
        co_await std::move(applying);
    } else if (auto* error = std::get_if<M::Error>(&message.value)) {
        const auto line = "PlaybackSyncCoordinator: relay error [" + printable(error->code) + "] " +
                          printable(error->message) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    // Requests this computer sends, echoed back, and unknown messages change nothing.
}

QCoro::Task<void> PlaybackSyncCoordinator::writeCursorIfGreater(std::string key, int64_t value) {
    const auto self = mLife.token();
    auto reading = cursorValue(key);
    const int64_t stored = co_await std::move(reading);
    if (!self || stored >= value) {
        co_return;
    }
    auto writing = mDb.call(
        [store = &mStore, key, value] { store->setSyncState(key, std::to_string(value)); });
    try {
        co_await std::move(writing);
    } catch (...) {
        // The cursor stays behind, so the relay sends the same rows again, which change nothing.
        logCaught(kComponent, "moving " + key + " forward failed");
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::applyHistory(std::vector<PlayEventRecord> events) {
    if (events.empty()) {
        co_return;
    }
    const auto self = mLife.token();
    auto reading = cursorValue("history_cursor");
    const int64_t start = co_await std::move(reading);
    if (!self) {
        co_return;
    }
    // One worker call for the page, sorted there too, so a page of thousands costs the GUI
    // thread nothing: each row's failure is dropped and the next goes on. The cursor stops
    // before the first play that could not be stored, so the next fetch brings it again; the
    // plays after it that were stored come again too, which stamps nothing twice.
    auto applying = mDb.call([store = &mStore, own = mIdentity.id, events = std::move(events),
                              start]() mutable {
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.serverSeq < b.serverSeq; });
        int64_t cursor = start;
        bool stamped = false;
        bool held = false;
        bool outboxFailed = false;
        for (const auto& event : events) {
            try {
                store->removePlayOutbox(event.eventId);
            } catch (...) {
                // The play is sent once more and the relay keeps it once; said once a page.
                if (!std::exchange(outboxFailed, true)) {
                    logCaught(kComponent, "removing a delivered play from the outbox failed");
                }
            }
            if (event.sourceDeviceId != own) {
                try {
                    store->recordRemotePlay(event.songId, event.contextType.value_or("SONG"),
                                            event.contextId, event.albumId, event.artistId,
                                            event.playedAt);
                    stamped = true;
                } catch (...) {
                    logCaught(kComponent, "storing a play of another device failed");
                    held = true;
                }
            }
            if (!held) {
                cursor = std::max(cursor, event.serverSeq);
            }
        }
        try {
            store->setSyncState("history_cursor", std::to_string(cursor));
        } catch (...) {
            // The next fetch brings the page again, which stamps nothing twice.
            logCaught(kComponent, "moving history_cursor forward failed");
        }
        return stamped;
    });
    const bool stamped = co_await std::move(applying);
    if (self && stamped && onRecencyChanged) {
        onRecencyChanged();
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::applyRecency(std::vector<RecencyEntry> items) {
    if (items.empty()) {
        co_return;
    }
    const auto self = mLife.token();
    // The page becomes stamps on the worker, not on the GUI thread.
    auto applying = mDb.call([store = &mStore, items = std::move(items)]() mutable {
        int64_t latest = items.front().updatedAt;
        std::vector<RecencyStamp> stamps;
        stamps.reserve(items.size());
        for (auto& item : items) {
            latest = std::max(latest, item.updatedAt);
            stamps.push_back(
                {std::move(item.entityType), std::move(item.entityId), item.lastPlayed});
        }
        try {
            store->applyRecency(stamps);
        } catch (...) {
            // The times only ever move forward; a later page or play brings them again.
            logCaught(kComponent, "storing last-played times from the relay failed");
        }
        return latest;
    });
    const int64_t latest = co_await std::move(applying);
    if (!self) {
        co_return;
    }
    auto cursor = writeCursorIfGreater("recency_cursor", latest);
    co_await std::move(cursor);
    if (self && onRecencyChanged) {
        onRecencyChanged();
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::applyWishlist(std::vector<WishlistEntry> items) {
    if (items.empty()) {
        co_return;
    }
    const auto self = mLife.token();
    int64_t latest = items.front().serverSeq;
    std::vector<WishlistItem> rows;
    rows.reserve(items.size());
    for (auto& item : items) {
        latest = std::max(latest, item.serverSeq);
        rows.push_back({std::move(item.id), std::move(item.source), std::move(item.title),
                        std::move(item.artist), std::move(item.album), std::move(item.artUrl),
                        item.addedAt, item.serverSeq});
    }
    auto saving = mDb.call([store = &mStore, rows = std::move(rows)] {
        try {
            store->saveWishlistItem(rows);
        } catch (...) {
            // The account holds the list; the next full fetch brings the rows back.
            logCaught(kComponent, "storing wishlist rows failed");
        }
    });
    co_await std::move(saving);
    if (!self) {
        co_return;
    }
    auto cursor = writeCursorIfGreater("wishlist_cursor", latest);
    co_await std::move(cursor);
    if (self && onWishlistChanged) {
        onWishlistChanged();
    }
}

QCoro::Task<void> PlaybackSyncCoordinator::removeWishlistItem(std::string id, int64_t serverSeq) {
    const auto self = mLife.token();
    auto deleting = mDb.call([store = &mStore, id = std::move(id)] {
        try {
            store->deleteWishlistItem(id);
        } catch (...) {
            // The account has dropped it; the row stays here until it is removed again.
            logCaught(kComponent, "removing wishlist row " + id + " failed");
        }
    });
    co_await std::move(deleting);
    if (!self) {
        co_return;
    }
    auto cursor = writeCursorIfGreater("wishlist_cursor", serverSeq);
    co_await std::move(cursor);
    if (self && onWishlistChanged) {
        onWishlistChanged();
    }
}

} // namespace vorrata
