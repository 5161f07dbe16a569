#include "media/TagWriteQueue.h"

#include "base/Log.h"
#include "media/ArtworkImage.h"
#include "media/TagWriteError.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace vorrata {
namespace {

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

void logFailure(const std::string& filePath, const char* error) {
    log("TagWriteQueue", "write failed for " + filePath + ": " + error);
}

bool isUnreadableArtwork(const TagWriteError& error) {
    return error.errorCase() == TagWriteError::Case::MalformedFile &&
           error.text() == ArtworkImage::kUnreadable;
}

// An album cover that is no image (a HEIC, a damaged file) must not hold back the text edits:
// they are written on their own and the file keeps the pictures it has.
void writeTags(const AudioTagWriting& tagWriter, TagFields fields, const std::string& filePath) {
    try {
        tagWriter.write(fields, filePath);
        return;
    } catch (const TagWriteError& error) {
        if (!fields.replacesArtwork() || !isUnreadableArtwork(error)) {
            throw;
        }
    }
    fields.artwork.reset();
    tagWriter.write(fields, filePath);
    log("TagWriteQueue",
        "artwork left unchanged for " + filePath + ": " + ArtworkImage::kUnreadable);
}

void writeOne(TagWriteStore& writer, const AudioTagWriting& tagWriter,
              const PendingTagWrite& entry, std::vector<TagWriteFailure>& failures) {
    try {
        writeTags(tagWriter, pendingTagFields(entry.columns), entry.filePath);
    } catch (const std::exception& error) {
        logFailure(entry.filePath, error.what());
        failures.push_back({entry.id, entry.filePath, tagWriteProblem(error), error.what()});
        return;
    }
    try {
        writer.markTagsWritten(entry);
    } catch (const std::exception& error) {
        logFailure(entry.filePath, error.what());
    }
}

// Whether something is at the path; one that cannot be looked at (a folder not to be read) is
// taken as there, and its write says why it fails.
bool isThere(const std::string& path) {
    std::error_code ec;
    return std::filesystem::status(path, ec).type() != std::filesystem::file_type::not_found;
}

} // namespace

TagWriteProblem tagWriteProblem(const std::exception& error) noexcept {
    const auto* system = dynamic_cast<const std::system_error*>(&error);
    if (system == nullptr || (system->code().category() != std::generic_category() &&
                              system->code().category() != std::system_category())) {
        return TagWriteProblem::Other;
    }
    switch (system->code().value()) {
    case EROFS:
    case EACCES:
    case EPERM: // an immutable file, or a folder the user may not write
        return TagWriteProblem::ReadOnly;
    case ENOENT:
    case ENOTDIR:
        return TagWriteProblem::Missing;
    case ENOSPC:
    case EDQUOT:
        return TagWriteProblem::DiskFull;
    default:
        return TagWriteProblem::Other;
    }
}

TagFields pendingTagFields(const TagColumns& columns) {
    TagFields fields{columns.title,      columns.artistName, columns.albumName, columns.albumArtist,
                     columns.composer,   columns.genre,      columns.year,      columns.trackNumber,
                     columns.discNumber, columns.lyrics,     std::nullopt};
    if (columns.albumArtPath) {
        fields.artwork = readWholeFile(*columns.albumArtPath);
    }
    return fields;
}

TagWriteReport TagWriteQueue::writePendingTags(TagWriteStore& writer,
                                               const AudioTagWriting& tagWriter,
                                               TagWriteRequest request) {
    {
        std::lock_guard lock(mMutex);
        if (mRunning) {
            mRunAgain = true;
            mAsked = mAsked || request == TagWriteRequest::Asked;
            return TagWriteReport{.handedOver = true, .failures = {}};
        }
        mRunning = true;
        mRunAgain = false;
        mAsked = request == TagWriteRequest::Asked;
    }
    // Whatever ends the run, the next request must find the queue free again.
    struct EndOnThrow {
        TagWriteQueue& queue;
        bool ended = false;
        ~EndOnThrow() {
            if (!ended) {
                std::lock_guard lock(queue.mMutex);
                queue.mRunning = false;
                queue.mRunAgain = false;
            }
        }
    } guard{*this};

    // Every pass reads the whole list again, so the last one's failures are every file that
    // still waits for its tags.
    TagWriteReport report;
    do {
        report.failures.clear();
        report.leftForLater.clear();
        {
            std::lock_guard lock(mMutex);
            report.asked = mAsked;
        }
        for (const auto& entry : writer.pendingTagWrites()) {
            // A disk that is away takes its writes when it is back; the scan says it is away.
            if (!report.asked && !isThere(entry.filePath)) {
                report.leftForLater.push_back(entry.id);
                continue;
            }
            writeOne(writer, tagWriter, entry, report.failures);
        }
    } while (!finishRun());
    guard.ended = true;
    return report;
}

bool TagWriteQueue::finishRun() {
    std::lock_guard lock(mMutex);
    if (mRunAgain) {
        mRunAgain = false;
        return false;
    }
    mRunning = false;
    return true;
}

} // namespace vorrata
