#include "media/TagWriteQueue.h"

#include "base/Log.h"
#include "media/ArtworkImage.h"
#include "media/TagWriteError.h"

#include <fstream>
#include <iterator>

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
              const PendingTagWrite& entry) {
    try {
        writeTags(tagWriter, pendingTagFields(entry.columns), entry.filePath);
    } catch (const std::exception& error) {
        logFailure(entry.filePath, error.what());
        return;
    }
    try {
        writer.markTagsWritten(entry);
    } catch (const std::exception& error) {
        logFailure(entry.filePath, error.what());
    }
}

} // namespace

TagFields pendingTagFields(const TagColumns& columns) {
    TagFields fields{columns.title,      columns.artistName, columns.albumName, columns.albumArtist,
                     columns.composer,   columns.genre,      columns.year,      columns.trackNumber,
                     columns.discNumber, columns.lyrics,     std::nullopt};
    if (columns.albumArtPath) {
        fields.artwork = readWholeFile(*columns.albumArtPath);
    }
    return fields;
}

void TagWriteQueue::writePendingTags(TagWriteStore& writer, const AudioTagWriting& tagWriter) {
    {
        std::lock_guard lock(mMutex);
        if (mRunning) {
            mRunAgain = true;
            return;
        }
        mRunning = true;
        mRunAgain = false;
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

    do {
        for (const auto& entry : writer.pendingTagWrites()) {
            writeOne(writer, tagWriter, entry);
        }
    } while (!finishRun());
    guard.ended = true;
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
