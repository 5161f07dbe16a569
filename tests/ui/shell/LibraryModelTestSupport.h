#pragma once

#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "library/ScanResult.h"
#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriting.h"
#include "media/LibraryScanner.h"
#include "support/AudioFixture.h"
#include "support/EventLoop.h"
#include "support/ScopedHome.h"
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/LibraryWishlist.h"
#include "ui/library/MetadataRunner.h"
#include "ui/library/Trash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorrata::test {

/** A tag writer that only records which files it was asked to write. */
class RecordingTagWriter final : public AudioTagWriting {
public:
    struct Write {
        std::string path;
        std::string title;
    };

    void write(const TagFields& fields, const std::filesystem::path& path) const override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mMutex);
            mWrites.push_back({path.string(), fields.title.value_or("")});
            hook = onWrite;
        }
        if (hook) {
            hook();
        }
    }
    [[nodiscard]] std::vector<Write> writes() const {
        std::lock_guard lock(mMutex);
        return mWrites;
    }
    /** Called on the writing thread after each recorded write. */
    std::function<void()> onWrite;

private:
    mutable std::mutex mMutex;
    mutable std::vector<Write> mWrites; // guarded by mMutex
};

/** Scans `folder` into the library at $HOME/.vorrata, as vorrata-scan does. */
inline void scanInto(const std::filesystem::path& folder) {
    DesktopLibraryWriter writer;
    AVAudioMetadataReader reader;
    LibraryScanner(reader, LibraryPaths::artDirectory()).scanInto(writer, {folder});
}

/** A short audio file with the given tags. */
inline std::filesystem::path song(const std::filesystem::path& folder, const std::string& stem,
                                  const std::string& title, const std::string& artist,
                                  const std::string& album, const std::string& year = {},
                                  const std::string& format = "flac") {
    AudioSpec audio;
    audio.format(format).seconds(0.3).tag("title", title).tag("artist", artist).tag("album", album);
    if (!year.empty()) {
        audio.tag("date", year);
    }
    return makeAudioFile(folder, stem, audio);
}

/**
 * The library's roads over one library file, as the application builds them: the snapshot, the
 * edit chain, the metadata runner and the wishlist, each over the file's one owner.
 */
struct LibraryRoads {
    LibraryRoads(const std::string& path, const AudioTagWriting& tagWriter, const Trash& trash,
                 std::function<int64_t()> clock)
        : owner(std::make_shared<DatabaseOwner>(path)), library(owner),
          edits(owner, library, clock), runner(owner, library, tagWriter, trash, clock),
          wishlist(library) {}

    std::shared_ptr<DatabaseOwner> owner;
    LibraryModel library;
    LibraryEditChain edits;
    MetadataRunner runner;
    LibraryWishlist wishlist;
};

/** A private home with a library model over its library file; the clock reads `now`. */
class LibraryModelTest : public ::testing::Test {
protected:
    /** The snapshot alone, which opens nothing until it reloads. */
    std::unique_ptr<LibraryModel> makeModel() {
        return std::make_unique<LibraryModel>(
            std::make_shared<DatabaseOwner>(LibraryPaths::databaseFile()));
    }
    std::unique_ptr<LibraryRoads> makeLibrary() {
        return std::make_unique<LibraryRoads>(LibraryPaths::databaseFile().string(), tagWriter,
                                              trash, [this] { return now.load(); });
    }

    ScopedHome home;
    std::filesystem::path music = makeFolder(home.path() / "Music");

    static std::filesystem::path makeFolder(std::filesystem::path folder) {
        std::filesystem::create_directories(folder);
        return folder;
    }
    RecordingTagWriter tagWriter;
    DesktopTrash trash;
    std::atomic<int64_t> now{1700000000123};
};

} // namespace vorrata::test
