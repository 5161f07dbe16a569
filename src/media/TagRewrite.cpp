/*
 * Changes the tags of an audio file by building a complete new file beside it and swapping that
 * in. rewriteTagFile opens the target as a FileByteSource, lets the format step turn it into a
 * RewritePlan, and streams the plan into a temporary copy that is checked before it is committed.
 * The plan holds offsets into the old file, not its audio, so the source has to stay open and
 * unchanged until emit is done. Errors raised on the way are reworded to name the target instead
 * of the copy.
 */
#include "media/TagRewrite.h"

#include "base/AtomicFile.h"
#include "base/SecureRandom.h"
#include "media/AudioFileMetadata.h"
#include "media/TagVerify.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <stdexcept>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {
namespace {

// Bounds how much of the old file is in memory at once: a range of 2.5 MiB goes out as 1, 1 and
// 0.5 MiB.
constexpr size_t kChunk = 1 << 20;

// The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
// again and the loop ends. `from` must not be empty, as an empty text is found at every position.
std::string replacedEverywhere(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The copy a write goes through is the writer's own, hidden and gone once the write ends: what
// went wrong with it is told of the person's file, the one that kept its tags.
template <class Step>
void namingTheFile(const std::filesystem::path& copy, const std::filesystem::path& file,
                   Step step) {
    try {
        step();
    } catch (const std::system_error& error) {
        std::string text = error.what();
        // An error that does not mention the copy passes on untouched, such as the EBUSY below,
        // which names the target already.
        if (text.find(copy.string()) == std::string::npos) {
            throw;
        }
        // what() is the given text, then ": " and what the code means, which is said again.
        const std::string meaning = ": " + error.code().message();
        // The system_error constructor appends the meaning of the code itself. Without this cut a
        // text ending in ": No space left on device" would end in it twice.
        if (text.ends_with(meaning)) {
            text.resize(text.size() - meaning.size());
        }
        // This longer phrase has to go before the bare path: the other way round, the text would
        // call the person's own file the temporary one.
        text = replacedEverywhere(text, "temporary file " + copy.string(),
                                  "temporary file beside " + file.string());
        throw std::system_error(error.code(),
                                replacedEverywhere(text, copy.string(), file.string()));
    } catch (const AudioMetadataError& error) {
        const std::string text = error.what();
        if (text.find(copy.string()) == std::string::npos) {
            throw;
        }
        throw AudioMetadataError(replacedEverywhere(text, copy.string(), file.string()));
    }
}

} // namespace

FileByteSource::FileByteSource(const std::filesystem::path& path) : mPath(path) {
    // Opening a FIFO for reading waits for a writer, for ever if none comes; a non-blocking
    // open returns at once, and only a regular file is read.
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (mFd < 0) {
        throw std::system_error(errno, std::generic_category(), "open " + path.string());
    }
    // The destructor does not run for an object whose constructor throws, so each failure from
    // here on closes the descriptor itself.
    try {
        mInfo = currentInfo();
    } catch (...) {
        ::close(mFd);
        throw;
    }
    // The check looks at the open descriptor, not at the path again, so the file judged here is
    // the one read later.
    if (!S_ISREG(mInfo.st_mode)) {
        ::close(mFd);
        throw std::system_error(EINVAL, std::generic_category(),
                                path.string() + " is not a regular file");
    }
}

FileByteSource::~FileByteSource() {
    ::close(mFd);
}

// The size is fixed at opening. Bounds checks and plans rest on this one value even if the file
// grows meanwhile.
uint64_t FileByteSource::size() const {
    return static_cast<uint64_t>(mInfo.st_size);
}

std::string FileByteSource::read(uint64_t offset, size_t length) const {
    // Testing the offset first keeps the subtraction from wrapping, and offset + length, which
    // could overflow, is not formed. With 100 bytes, offset 90 and length 20, 20 exceeds the 10
    // left and the read is refused.
    if (offset > size() || length > size() - offset) {
        throw std::out_of_range("read past the end of " + mPath.string());
    }
    std::string bytes(length, '\0');
    size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, so each round continues at `done` until the
        // length is filled.
        ssize_t n =
            ::pread(mFd, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw std::system_error(errno, std::generic_category(), "read " + mPath.string());
        }
        // The range lay inside the size taken at opening, so an end of file here means the file
        // got shorter. Without this case the loop would go round for ever.
        if (n == 0) {
            throw std::system_error(EIO, std::generic_category(),
                                    mPath.string() + " shrank while being read");
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

bool FileByteSource::unchanged() const {
    // A fresh fstat is held against the one from opening. The nanoseconds count too, so a save of
    // equal length within the same second can still show.
    struct stat now = currentInfo();
    return now.st_size == mInfo.st_size && now.st_mtim.tv_sec == mInfo.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == mInfo.st_mtim.tv_nsec;
}

FileStamp FileByteSource::stamp() const noexcept {
    return FileStamp{static_cast<int64_t>(mInfo.st_size), modifiedMillis(mInfo)};
}

struct stat FileByteSource::currentInfo() const {
    struct stat info {};
    if (::fstat(mFd, &info) != 0) {
        throw std::system_error(errno, std::generic_category(), "stat " + mPath.string());
    }
    return info;
}

std::string MemoryByteSource::read(uint64_t offset, size_t length) const {
    if (offset > mBytes.size() || length > mBytes.size() - offset) {
        throw std::out_of_range("read past the end of the bytes");
    }
    return std::string(mBytes.substr(offset, length));
}

void RewritePlan::append(std::string bytes) {
    // Counted before the move below, which takes the contents out of `bytes`.
    mSize += bytes.size();
    Piece piece;
    piece.bytes = std::move(bytes);
    mPieces.push_back(std::move(piece));
}

// The range is not checked here; one that reaches beyond the old file makes source.read throw
// during emit.
void RewritePlan::appendSource(uint64_t offset, uint64_t length) {
    if (length == 0) {
        return;
    }
    mSize += length;
    Piece piece;
    piece.offset = offset;
    piece.length = length;
    piece.fromSource = true;
    mPieces.push_back(std::move(piece));
}

// `source` must be the file the plan was made from, since the pieces refer to it by offset alone.
void RewritePlan::emit(const ByteSource& source,
                       const std::function<void(const char*, size_t)>& sink) const {
    for (const auto& piece : mPieces) {
        if (!piece.fromSource) {
            sink(piece.bytes.data(), piece.bytes.size());
            continue;
        }
        for (uint64_t done = 0; done < piece.length;) {
            size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, piece.length - done));
            std::string bytes = source.read(piece.offset + done, length);
            sink(bytes.data(), bytes.size());
            done += length;
        }
    }
}

std::string RewritePlan::render(const ByteSource& source) const {
    std::string content;
    content.reserve(static_cast<size_t>(mSize));
    emit(source, [&](const char* data, size_t size) { content.append(data, size); });
    return content;
}

void rewriteTagFile(const std::filesystem::path& target, std::string_view extension,
                    const TagFields& fields, const TagFormatStep& formatStep) {
    // Copies that killed writes left where this one's goes (beside the file a link leads to)
    // are removed first, so the sweep does not hold this one's copy up half made.
    std::error_code ec;
    // canonical follows the whole chain of links. If it fails it sets `ec` and returns an empty
    // path, and the next line falls back to the target's own folder.
    const std::filesystem::path placed =
        std::filesystem::is_symlink(target, ec) ? std::filesystem::canonical(target, ec) : target;
    const std::filesystem::path folder = ec ? target.parent_path() : placed.parent_path();
    (void)removeAbandonedTagWriteTemporaries(folder);

    FileByteSource source(target);
    // Planned before the copy is created, so a file the format step rejects leads to no temporary
    // at all.
    RewritePlan plan = formatStep(source, fields);

    // The random part keeps two simultaneous writes in one folder apart. The name must keep the
    // shape isTagWriteTemporaryName accepts, or later sweeps would pass over it; `extension`
    // therefore includes its dot.
    const std::string copyName = std::string(kTagWriteTemporaryPrefix) +
                                 randomUuid(UuidCase::Upper) + std::string(extension);
    // Where the writer makes it, as it names it in what it throws.
    const std::filesystem::path copy = (folder.empty() ? std::filesystem::path(".") : folder) /
                                       copyName;
    namingTheFile(copy, target, [&] {
        AtomicFileWriter writer(target, copyName);
        plan.emit(source, [&](const char* data, size_t size) { writer.write(data, size); });
        // Another program saving the file meanwhile would otherwise lose its change to ours.
        if (!source.unchanged()) {
            throw std::system_error(EBUSY, std::generic_category(),
                                    target.string() + " changed while its tags were written");
        }
        // Checked while the target is still in place: a throw here skips the commit.
        verifyWrittenTags(writer.temporaryPath(), fields);
        writer.commit();
    });
}

size_t removeAbandonedTagWriteTemporaries(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // The name is tested first, so removeIfWriterGone is not asked about a file of any other
        // name.
        if (isTagWriteTemporaryName(entry->d_name) &&
            removeIfWriterGone(::dirfd(dir), entry->d_name, kUnlockedTagWriteTemporaryAge)) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

bool isTagWriteTemporaryName(std::string_view name) noexcept {
    constexpr std::string_view kPrefix = kTagWriteTemporaryPrefix;
    constexpr size_t kUuidLength = 36;
    // The length test also keeps both substr calls below within the name, where a throw would end
    // the program because of noexcept.
    if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + kUuidLength) {
        return false;
    }
    const std::string_view uuid = name.substr(kPrefix.size(), kUuidLength);
    for (size_t i = 0; i < kUuidLength; ++i) {
        const char c = uuid[i];
        // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12. Lower-case digits
        // are refused, as rewriteTagFile asks for an upper-case UUID.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    // The whole rest of the name has to match, so one ending in ".mp3.bak" is not taken for a
    // temporary. A writer for a further extension needs it added here for its leftovers to be
    // swept.
    const std::string_view extension = name.substr(kPrefix.size() + kUuidLength);
    return extension == ".mp3" || extension == ".m4a" || extension == ".flac";
}

} // namespace vorrata
