/*
 * Carries one picture request at a time from choose() to its callback. choose() stores the
 * callback and then asks the shared picker or, without one, emits a signal; answer() or cancel()
 * later takes the callback out and calls it, so each request is reported at most once.
 */
#include "ui/kit/ImageFileChooser.h"

#include <QRegularExpression>

#include <utility>

namespace vorrata {

ImageFileChooser::ImageFileChooser(QObject* parent) : QObject(parent) {}

ImageFileChooser::~ImageFileChooser() = default;

QStringList ImageFileChooser::nameFilters() {
    return {QStringLiteral("Images (*.png *.jpg *.jpeg)")};
}

QStringList ImageFileChooser::patternsIn(const QStringList& nameFilters) {
    static const QRegularExpression inParentheses(QStringLiteral(R"(\(([^)]*)\))"));
    QStringList patterns;
    for (const QString& filter : nameFilters) {
        const QRegularExpressionMatch match = inParentheses.match(filter);
        // "Images (*.png *.jpg)" yields "*.png" and "*.jpg"; a filter without parentheses, such as
        // "*.png", is split as it stands.
        const QString globs = match.hasMatch() ? match.captured(1) : filter;
        for (const QString& glob : globs.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!patterns.contains(glob)) {
                patterns.append(glob);
            }
        }
    }
    return patterns;
}

namespace {

ImageFileChooser::Picker& picker() {
    static ImageFileChooser::Picker shared;
    return shared;
}

} // namespace

void ImageFileChooser::setPicker(Picker chooser) {
    picker() = std::move(chooser);
}

void ImageFileChooser::setPatterns(const QStringList& patterns) {
    if (patterns != mPatterns) {
        mPatterns = patterns;
        emit patternsChanged();
    }
}

void ImageFileChooser::choose(Done done) {
    // Stored before anyone is asked, because a picker or listener may answer within the call.
    mDone = std::move(done);
    if (picker()) {
        picker()(*this);
        return;
    }
    emit openRequested();
}

void ImageFileChooser::answer(const QUrl& file) {
    // Emptied before the call, so a callback that calls choose() again keeps its new request and a
    // repeated answer finds nothing.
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
