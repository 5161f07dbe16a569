/*
 * Serves JSON search answers whose links lead back to the same server, and small generated
 * pictures at those links. A client first asks a search route, takes the address from the reply
 * and fetches it; the extension in that address then decides what is sent. The only state is a
 * counter shared by both search routes, which keeps the addresses distinct.
 */
#include "fakes/ArtworkFake.h"

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <memory>

namespace vorrata::test {

namespace {

// The Host header carries the port the client used, so the links built on it reach this server
// again; the fallback has no port.
QByteArray selfBase(const FakeRequest& request) {
    QByteArray host = request.header("Host");
    if (host.isEmpty()) {
        host = "127.0.0.1";
    }
    return "http://" + host;
}

QByteArray extensionOf(const QByteArray& path) {
    const qsizetype dot = path.lastIndexOf('.');
    return dot < 0 ? QByteArray() : path.mid(dot + 1);
}

} // namespace

QByteArray targetPath(const QByteArray& target) {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

// Channel values peak at 15 * 16 = 240, within a byte; pixel (3, 5) gets red 48 and green 80.
QByteArray fakePicture(const QByteArray& format) {
    const char* qtFormat = format == "jpg"    ? "JPEG"
                           : format == "png"  ? "PNG"
                           : format == "webp" ? "WEBP"
                                              : nullptr;
    if (qtFormat == nullptr) {
        return {};
    }
    QImage image(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 16, y * 16, 128));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, qtFormat);
    return bytes;
}

// Copies of the handler share the counter through the pointer, and the atomic keeps numbers unique
// across threads. An album search followed by an artist search gives 1, then 2.
FakeHttpServer::Handler artworkHandler() {
    auto counter = std::make_shared<std::atomic<int>>(0);
    return [counter](const FakeRequest& request) {
        const QByteArray path = targetPath(request.target);
        if (path == "/search") {
            const QByteArray address = selfBase(request) + "/images/album/" +
                                       QByteArray::number(++*counter) + "/100x100bb.jpg";
            return FakeReply::json(R"({"resultCount":1,"results":[{"artworkUrl100":")" + address +
                                   R"("}]})");
        }
        if (path == "/search/artist") {
            const QByteArray address = selfBase(request) + "/images/artist/" +
                                       QByteArray::number(++*counter) + "/1000x1000.png";
            return FakeReply::json(R"({"data":[{"picture_xl":")" + address +
                                   R"(","nb_fan":7}],"total":1})");
        }
        if (path.startsWith("/images/")) {
            const QByteArray extension = extensionOf(path);
            FakeReply reply;
            // Tested before fakePicture, which returns nothing for "html" and would lead to the
            // 404 below.
            if (extension == "html") {
                reply.body = "<!DOCTYPE html><html><body>Not here</body></html>";
                reply.headers.append(
                    qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
                return reply;
            }
            reply.body = fakePicture(extension);
            if (!reply.body.isEmpty()) {
                reply.headers.append(qMakePair(QByteArray("Content-Type"), "image/" + extension));
                return reply;
            }
        }
        FakeReply missing;
        missing.status = 404;
        return missing;
    };
}

} // namespace vorrata::test
