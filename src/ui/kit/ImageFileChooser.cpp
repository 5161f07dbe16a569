#include "ui/kit/ImageFileChooser.h"

#include <utility>

namespace vorrata {

ImageFileChooser::ImageFileChooser(QObject* parent) : QObject(parent) {}

ImageFileChooser::~ImageFileChooser() = default;

QStringList ImageFileChooser::nameFilters() {
    return {QStringLiteral("Images (*.png *.jpg *.jpeg)")};
}

void ImageFileChooser::choose(Done done) {
    mDone = std::move(done);
    emit openRequested();
}

void ImageFileChooser::answer(const QUrl& file) {
    Done done = std::exchange(mDone, nullptr);
    if (!done) {
        return;
    }
    done(file.isLocalFile() ? std::optional<QString>(file.toLocalFile()) : std::nullopt);
}

void ImageFileChooser::cancel() {
    Done done = std::exchange(mDone, nullptr);
    if (done) {
        done(std::nullopt);
    }
}

} // namespace vorrata
