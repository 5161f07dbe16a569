// vorrata-shot-library: gives a library made with vorrata-scan what the playlist screens show:
// playlists (one with a custom cover, its title placed off the middle, one with a description,
// one archived), favourites, all written as this computer's library edits, and a saved queue
// whose current song the player restores.
//
// Usage: vorrata-shot-library --home DIR
#include "database/DesktopLibraryReader.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "database/LocalEdits.h"
#include "library/CoverTitleStyle.h"
#include "playback/PlaybackStateStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vorrata;

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--home") {
        std::fprintf(stderr, "usage: vorrata-shot-library --home DIR\n");
        return 2;
    }
    ::setenv("HOME", argv[2], 1);
    try {
        std::vector<Track> songs;
        {
            DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                        LibraryPaths::databaseFile().string());
            songs = reader.songs();
        }
        if (songs.size() < 8) {
            std::fprintf(stderr, "vorrata-shot-library: scan at least 8 songs first\n");
            return 1;
        }
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        struct Plan {
            const char* id;
            const char* name;
            size_t first;
            size_t count;
        };
        const Plan plans[] = {
            {"shot-road", "Road Trip", 0, 12}, {"shot-late", "Late Night Drive", 3, 24},
            {"shot-focus", "Focus", 1, 6},     {"shot-empty", "Nothing Yet", 0, 0},
            {"shot-old", "Summer 2019", 2, 5},
        };
        std::vector<LibraryEdit::Change> changes;
        for (const Plan& plan : plans) {
            changes.push_back({LibraryEdit::CreatePlaylist{plan.id, plan.name}});
            for (size_t i = 0; i < plan.count; ++i) {
                const Track& song = songs[(plan.first + i * 3) % songs.size()];
                changes.push_back({LibraryEdit::AddToPlaylist{plan.id, song.id}});
            }
        }
        for (size_t i = 0; i < songs.size(); i += 4) {
            changes.push_back({LibraryEdit::Favorite{songs[i].id, true}});
        }
        changes.push_back({LibraryEdit::ArchivePlaylist{"shot-old"}});
        DesktopLibraryWriter writer;
        writer.applyEdits(stampLocalEdits(std::move(changes), now), now);

        // A custom cover on the first playlist: its first song's art as the background.
        for (const Track& song : songs) {
            if (song.albumArtPath) {
                writer.setPlaylistCoverBackground("shot-road", song.albumArtPath);
                break;
            }
        }
        writer.setPlaylistCoverFont("shot-road", std::string("SHARPIE"));
        writer.setPlaylistCoverFontColor("shot-road", std::string("#FFE08A"));
        writer.setPlaylistCoverShadow("shot-road", true);
        CoverTitleStyle placed;
        placed.posX = 0.3;
        placed.posY = 0.25;
        placed.align = CoverTitleAlign::Leading;
        writer.setPlaylistTitleStyle("shot-road", placed);
        writer.setPlaylistDescription("shot-late", std::string("After midnight, windows down."));
        writer.setPlaylistTags("shot-late", {"night", "drive", "synth"});

        // The queue of the second playlist, its fifth song current.
        StoredPlayback saved;
        for (size_t i = 0; i < 24; ++i) {
            saved.songIds.push_back(songs[(3 + i * 3) % songs.size()].id);
        }
        saved.index = 4;
        saved.contextType = "PLAYLIST";
        saved.contextId = "shot-late";
        PlaybackStateStore(LibraryPaths::databaseFile()).save(saved);
        std::printf("playlists 5 (1 archived), favourites %zu, current %s\n",
                    (songs.size() + 3) / 4, saved.songIds[4].c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vorrata-shot-library: %s\n", error.what());
        return 1;
    }
    return 0;
}
