/*
 * Turns a dropped or chosen picture into normalised bytes in two stages. offer() looks at a drag
 * on the calling thread and settles whether it holds a file or picture data; fromFile() or
 * fromBytes() then does the slow work on the global thread pool and hands the result back through
 * a coroutine. Every failure along the way, from a missing file to an oversized one, comes out as
 * an empty optional or a Refused offer.
 */
#include "ui/kit/ImageIntake.h"

#include "lib/image/NormalizedImage.h"
#include "ui/kit/Background.h"

#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata::ImageIntake {

namespace {

// Owns one open file descriptor, so that every early return of readFile closes it. A negative one,
// from a failed open, is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    // Not copyable, since two owners would close the same number twice and the second close could
    // hit a file opened meanwhile.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const noexcept { return mFd; }

private:
    int mFd;
};

} // namespace

std::optional<std::string> readFile(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Non-blocking so that opening a FIFO with no writer returns at once; fstat then decides.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        status.st_size > kMaxBytes) {
        return std::nullopt;
    }
    // A regular file never blocks; clear the flag anyway so a short read means the end.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string bytes;
    // The size check above bounds this reservation; the size is only a hint, and the loop reads
    // until the end whatever it said.
    bytes.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived, so it is tried again.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        // Checked before appending, so the string never exceeds the limit; a file of exactly
        // 67108864 bytes still passes.
        if (static_cast<int64_t>(bytes.size()) + got > kMaxBytes) {
            return std::nullopt; // grew past the limit while read
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    // An empty file gives an empty string, not nullopt.
    return bytes;
}

Offer offer(const QMimeData& mime) {
    Offer result;
    const QList<QUrl> urls = mime.hasUrls() ? mime.urls() : QList<QUrl>();
    // Only the first URL counts. A drag whose first URL is a web link goes on to its picture data,
    // even if a later URL is a local file.
    if (!urls.isEmpty() && urls.constFirst().isLocalFile()) {
        result.kind = Offer::Kind::File;
        result.path = urls.constFirst().toLocalFile();
        return result;
    }
    const QStringList formats = mime.formats();
    QString chosen;
    for (const char* preferred : {"image/png", "image/jpeg", "image/tiff"}) {
        if (formats.contains(QLatin1String(preferred))) {
            chosen = QLatin1String(preferred);
            break;
        }
    }
    if (chosen.isEmpty()) {
        // None of the preferred types is there, so the first image/ type in the drag's own order
        // is taken.
        for (const QString& format : formats) {
            if (format.startsWith(QLatin1String("image/"))) {
                chosen = format;
                break;
            }
        }
    }
    if (chosen.isEmpty()) {
        return result;
    }
    QByteArray data = mime.data(chosen);
    if (data.size() > kMaxBytes) {
        // The kind is still Refused here, as it is set to Data only after the size check.
        return result;
    }
    result.kind = Offer::Kind::Data;
    result.data = std::move(data);
    return result;
}

QCoro::Task<std::optional<std::string>> fromFile(QString path) {
    // The task gets its own copy of the path, so the pool thread shares nothing with the
    // coroutine.
    auto work = Background::run(QThreadPool::globalInstance(),
                                [path = path.toStdString()]() -> std::optional<std::string> {
                                    const std::optional<std::string> bytes = readFile(path);
                                    if (!bytes) {
                                        return std::nullopt;
                                    }
                                    return normalizedImageData(*bytes);
                                });
    co_return co_await std::move(work);
}

QCoro::Task<std::optional<std::string>> fromBytes(QByteArray bytes) {
    auto work = Background::run(
        QThreadPool::globalInstance(), [bytes = std::move(bytes)]() -> std::optional<std::string> {
            // The view points into the captured array, which lives as long as the running lambda.
            return normalizedImageData(
                std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        });
    co_return co_await std::move(work);
}

} // namespace vorrata::ImageIntake
