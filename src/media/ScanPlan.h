#pragma once

// Which files of a scan are read and which are taken up from the library's record as they are.
// Used by LibraryScanner alone.
#include "base/FileTime.h"
#include "base/ThreadHandoff.h"
#include "library/ScanResult.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
// Files whose stamps one task checks at a time.
inline constexpr size_t kScanStampRun = 512;

// The stamp of a file as readFileStamp gives it, without building a std::filesystem::path.
inline std::optional<FileStamp> stampOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<int64_t>(info.st_size), modifiedMillis(info)};
}

// The file's entry in `record` when its size and time are as recorded; `walked` is the file's
// stamp from the walk, null to read it now.
inline const RecordedFile* holdingEntry(const std::string& file,
                                        const std::optional<FileStamp>* walked,
                                        const ScanRecord& record) {
    const RecordedFile* found = record.files.find(file);
    if (found == nullptr) {
        return nullptr;
    }
    std::optional<FileStamp> stamp = walked != nullptr ? *walked : stampOfPath(file);
    if (!stamp || stamp->modifiedMs != found->lastModified || stamp->sizeBytes != found->fileSize) {
        return nullptr;
    }
    return found;
}

// Which files of a scan are taken up from the record and which are read. What the scan needs
// of the record's files is copied out: whether the record knows a file (the song of one it
// knows is matched with its row, never staged as new), and the entries that hold. A record
// handed over can then free its paths before the unchanged files are listed.
struct ScanPlan {
    ScanPlan() = default;
    /** `stamps` are the files' stamps from the walk, or empty to read them here. */
    ScanPlan(const std::vector<std::string>& files,
             const std::vector<std::optional<FileStamp>>& stamps, const ScanRecord& record)
        : fromRecord(holdingEntries(files, stamps, record)) {
        if (fromRecord.empty()) {
            toRead.reserve(files.size());
        } else {
            known.resize(files.size());
            size_t holdingCount = 0;
            for (size_t index = 0; index < files.size(); ++index) {
                known[index] = fromRecord[index] != nullptr || record.files.contains(files[index]);
                holdingCount += fromRecord[index] != nullptr ? 1 : 0;
            }
            held.reserve(holdingCount);
            for (const RecordedFile*& entry : fromRecord) {
                if (entry != nullptr) {
                    entry = &held.emplace_back(*entry);
                }
            }
        }
        for (size_t index = 0; index < files.size(); ++index) {
            if (recordOf(index) == nullptr) {
                toRead.push_back(index);
            }
        }
    }

    [[nodiscard]] bool usesRecord() const { return !fromRecord.empty(); }
    [[nodiscard]] const RecordedFile* recordOf(size_t index) const {
        return fromRecord.empty() ? nullptr : fromRecord[index];
    }
    /** Whether the record lists the file, holding or not. */
    [[nodiscard]] bool knows(size_t index) const { return !known.empty() && known[index]; }

    // For each file, its entry in `record` when that still holds, else null; none at all for an
    // empty record. A stat per file is most of what an unchanged library costs; the stats of a
    // large one run as parallel tasks over runs of files, each answer in its own place.
    static std::vector<const RecordedFile*>
    holdingEntries(const std::vector<std::string>& files,
                   const std::vector<std::optional<FileStamp>>& stamps, const ScanRecord& record) {
        if (record.files.empty()) {
            return {};
        }
        std::vector<const RecordedFile*> held(files.size(), nullptr);
        // oneTBB's hand-overs, told to the thread checker; the body is made before the fork, as
        // the workers read it.
        ForkJoin checks;
        const auto checkRun = [&](const tbb::blocked_range<size_t>& run) {
            ForkJoin::Piece piece;
            piece.of(checks);
            for (size_t index = run.begin(); index < run.end(); ++index) {
                held[index] =
                    holdingEntry(files[index], stamps.empty() ? nullptr : &stamps[index], record);
            }
        };
        checks.fork();
        tbb::parallel_for(tbb::blocked_range<size_t>(0, files.size(), kScanStampRun), checkRun);
        checks.join();
        return held;
    }

    std::vector<const RecordedFile*> fromRecord; // into `held`
    std::vector<bool> known;
    std::vector<RecordedFile> held;
    std::vector<size_t> toRead; // the files to read, in walk order
};

} // namespace vorrata
