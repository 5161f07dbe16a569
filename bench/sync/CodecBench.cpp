// The sync wire codec: a page of 200 favourites carrying 2 MiB of album art, and a history of
// 10,000 plays, each encoded and decoded; throughput in bytes of JSON text per second.
#include "sync/SyncMessage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace vorrata {
namespace {

// Two builders fill a message in memory with fixed, repeatable values, and encode or decode then
// runs it through the sync codec in the timed loop. Each registered benchmark builds its message
// before the loop, so only the codec call and the release of its result are measured. Both
// directions count bytes of the encoded text, which makes their throughput figures comparable.
SyncMessage editPage() {
    SyncMessage::PushEdits page;
    // About 10 KiB of base64 art per edit: 2 MiB over the page.
    const std::string art(10 * 1024 + 256, 'Q');
    for (int i = 0; i < 200; ++i) {
        LibraryEdit edit;
        edit.id = "edit-" + std::to_string(i);
        edit.deviceId = "mac";
        edit.at = 1800000000000 + i;
        edit.change = {LibraryEdit::Favorite{"song" + std::to_string(i), true}};
        edit.track = LibraryEdit::TrackInfo{"Title " + std::to_string(i), "Artist", "Album",
                                            "album" + std::to_string(i % 20), "artist", 215000,
                                            art};
        page.edits.push_back(std::move(edit));
    }
    return {page};
}

SyncMessage history() {
    SyncMessage::HistorySync sync;
    for (int i = 0; i < 10000; ++i) {
        PlayEventRecord event;
        event.eventId = "PHONE:" + std::to_string(i);
        // The factor 7 shares no divisor with 50000, so the 10,000 plays name 10,000 different
        // songs, wrapping once: play 7143 gives 50001 % 50000, which is song1.
        event.songId = "song" + std::to_string(i * 7 % 50000);
        event.title = "Title " + std::to_string(i);
        event.playedAt = 1800000000000 + i;
        event.sourceDeviceId = "PHONE";
        event.contextType = "ALBUM";
        event.albumId = "album" + std::to_string(i % 2500);
        event.serverSeq = 1000000 + i;
        sync.events.push_back(std::move(event));
    }
    return {sync};
}

void encode(benchmark::State& state, const SyncMessage& message) {
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = encodeSyncMessage(message);
        // The text's size is known only once it is encoded, so the total builds up here.
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void decode(benchmark::State& state, const SyncMessage& message) {
    // Encoded once ahead of the loop, so that encoding stays out of the decode time.
    const std::string text = encodeSyncMessage(message);
    for (auto _ : state) {
        const SyncMessage read = decodeSyncMessage(text);
        benchmark::DoNotOptimize(&read);
    }
    // The text is the same in each pass, so its size times the passes gives the total.
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}

void BM_EncodeEditPage(benchmark::State& state) {
    encode(state, editPage());
}
void BM_DecodeEditPage(benchmark::State& state) {
    decode(state, editPage());
}
void BM_EncodeHistory(benchmark::State& state) {
    encode(state, history());
}
void BM_DecodeHistory(benchmark::State& state) {
    decode(state, history());
}
BENCHMARK(BM_EncodeEditPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeEditPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeHistory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeHistory)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata
