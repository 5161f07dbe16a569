/*
 * Keeps edits the library has not taken in a JSON file beside it, and holds disk space for that
 * file in a second one. keep() first writes the journal with the reserve in place, and only after
 * a failure deletes the reserve and tries once more. Whatever the outcome, it ends in reserve(),
 * which takes up room again from what the disk has left. mReserved remembers that the full room is
 * held, so later reserve() calls return at once, and it must be cleared whenever the reserve file
 * is deleted.
 */
#include "database/UnsavedEditJournal.h"

#include "base/AtomicFile.h"
#include "base/Log.h"
#include "database/LibraryDatabase.h"
#include "database/LibrarySchema.h"
#include "library/LibraryEditJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "UnsavedEditJournal";
// What the reserve is made in when the disk cannot give all of it.
constexpr std::uintmax_t kReserveStep = 4096;

// Appends to the whole file name and keeps its extension: library.db becomes
// library.db.unsaved-edits.
std::filesystem::path besideLibrary(const std::filesystem::path& libraryFile, const char* suffix) {
    std::filesystem::path path = libraryFile;
    path += suffix;
    return path;
}

std::uintmax_t freeBytes(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        // Counting a failure as no free space makes holdRoom ask for no more than its file already
        // holds.
        return 0;
    }
    return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
}

// Holds up to `bytes` of room in the file at `path`, less where the disk has not that much;
// the room it then holds.
std::uintmax_t holdRoom(const std::filesystem::path& path, std::uintmax_t bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return 0;
    }
    std::uintmax_t held = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        // st_blocks counts units of 512 bytes, whatever block size the file system uses. It gives
        // the room really allocated, which the file's length would not show for a sparse file.
        held = static_cast<std::uintmax_t>(info.st_blocks) * 512;
    }
    // Room the file already holds costs nothing to ask for again.
    std::uintmax_t want = std::min(bytes, held + freeBytes(path.parent_path()));
    want -= want % kReserveStep;
    // Each refusal halves the distance to what is held, rounded down to whole steps: from 256 KiB
    // with nothing held it tries 128, 64 and so on to 4 KiB, then rounds 2 KiB down to 0 and
    // stops. The rounding is what ends the loop, and the first size granted is kept.
    while (want > held) {
        if (::posix_fallocate(fd, 0, static_cast<off_t>(want)) == 0) {
            held = want;
            break;
        }
        want = held + (want - held) / 2;
        want -= want % kReserveStep;
    }
    ::close(fd);
    return held;
}

} // namespace

UnsavedEditJournal::UnsavedEditJournal(const std::filesystem::path& libraryFile)
    : mLibrary(libraryFile), mPath(besideLibrary(libraryFile, ".unsaved-edits")),
      mReserve(besideLibrary(libraryFile, ".unsaved-edits.reserve")) {}

std::vector<LibraryEdit> UnsavedEditJournal::load() {
    std::ifstream in(mPath, std::ios::binary);
    if (!in) {
        return {};
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return libraryEditBatchFromJsonText(text).edits;
    } catch (const LibraryEditJsonError& error) {
        std::filesystem::path aside = mPath;
        aside += ".unreadable";
        std::error_code ec;
        std::filesystem::rename(mPath, aside, ec);
        log(kComponent, "the unsaved edits in " + mPath.string() + " cannot be read (" +
                            error.what() + "); moved to " + aside.string());
        return {};
    }
}

bool UnsavedEditJournal::keep(const std::vector<LibraryEdit>& edits) {
    if (edits.empty()) {
        std::error_code ec;
        // A journal that is already missing sets no error, so keeping an empty list twice succeeds
        // both times.
        std::filesystem::remove(mPath, ec);
        if (ec) {
            log(kComponent, "cannot remove " + mPath.string() + ": " + ec.message());
        }
        reserve();
        return !ec;
    }
    const std::string text = toJsonText(LibraryEditBatch{edits});
    std::string failure;
    // Tried first beside the reserve: only a disk without room for it takes the reserve's.
    for (const bool reserveGiven : {false, true}) {
        if (reserveGiven) {
            std::error_code ec;
            std::filesystem::remove(mReserve, ec);
            // Without this the reserve() calls below would return early and the deleted reserve
            // would not be made again.
            mReserved = false;
        }
        try {
            writeFileAtomically(mPath, text, 0600);
            reserve();
            return true;
        } catch (const std::system_error& error) {
            // The second failure replaces the first, so the log names the reason that remained
            // with the reserve given up.
            failure = error.what();
        }
    }
    log(kComponent, "cannot keep " + std::to_string(edits.size()) + " unsaved edits in " +
                        mPath.string() + ": " + failure);
    reserve();
    return false;
}

void UnsavedEditJournal::reserve() noexcept {
    if (mReserved) {
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(mReserve.parent_path(), ec)) {
        return;
    }
    try {
        // Nothing is made beside a library this version refuses to open.
        const auto layout = LibraryDatabase::layoutOnDisk(mLibrary.string());
        if (layout && *layout > LibrarySchema::kLayout) {
            return;
        }
    } catch (const std::exception&) {
        logCaught(kComponent, "reading the library's layout failed; keeping no room in reserve");
        return;
    }
    // A partial reserve, say 200 of 256 KiB, leaves this false, so the next call tries to enlarge
    // it.
    mReserved = holdRoom(mReserve, kReserveBytes) >= kReserveBytes;
}

} // namespace vorrata
