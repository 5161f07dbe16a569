#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>

class QMimeData;

/*
 * How a picture the user brings in (a chosen file, a drop, an online find) becomes bytes fit
 * to store. Files come from anywhere the user points, so only local regular files of bounded
 * size are read, never on the GUI thread, and every picture passes normalizedImageData.
 */
namespace vorrata::ImageIntake {

/** Files and dropped data larger than this count as unreadable. */
inline constexpr int64_t kMaxBytes = 64 * 1024 * 1024;

/**
 * The bytes of the file at `path` when it is a local regular file of at most kMaxBytes.
 * It is opened without blocking and judged by fstat on the open descriptor, so a FIFO,
 * device or directory is never read and a file swapped after the check is not either; a file
 * that grows past the limit while read gives nothing. Blocking; any thread but the GUI's.
 */
[[nodiscard]] std::optional<std::string> readFile(const std::string& path);

/** What a drag carries, judged at once without reading anything. */
struct Offer {
    enum class Kind { Refused, File, Data };
    Kind kind = Kind::Refused;
    QString path;    // File: the local path
    QByteArray data; // Data: the picture bytes as the drag gives them
};

/**
 * The drag's first item: its first URL when that is a local file, otherwise the data of the
 * first of image/png, image/jpeg, image/tiff and any other image/ type the drag holds; data
 * over kMaxBytes, text and everything else are refused.
 */
[[nodiscard]] Offer offer(const QMimeData& mime);

/** readFile and then normalizedImageData, on a pool thread; resumes on the caller's thread. */
QCoro::Task<std::optional<std::string>> fromFile(QString path);
/** normalizedImageData on a pool thread; resumes on the caller's thread. */
QCoro::Task<std::optional<std::string>> fromBytes(QByteArray bytes);

} // namespace vorrata::ImageIntake
