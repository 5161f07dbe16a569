/*
 * Puts the wishlist screen into the state a picture needs, from command-line flags.
 * parseWishlistFlag gathers one flag per call into a WishlistShotOptions, and stageWishlist then
 * applies the options to the live model in a fixed order: sort, query, submit, add, preview,
 * hover. Row numbers therefore count in the list as the earlier steps left it. Submit, add and
 * preview finish later, so each is followed by waitFor, which turns the event loop on the calling
 * thread. The first step that fails prints a message and returns false, with the steps before it
 * still applied.
 */
#include "WishlistShot.h"

#include "ui/wishlist/WishlistScreenModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QQuickItem>

#include <cstdio>

namespace vorrata::shot {

namespace {

// Tests the predicate before the clock, so a condition that already holds returns at once and no
// events run. The ten second limit is looked at only between rounds of event handling.
template <class Predicate> bool waitFor(Predicate done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10000) {
            return false;
        }
        // Queued events and timers run here; with a plain sleep the awaited state could not change
        // through them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A pointer move as the window system sends it, so hover handlers see it.
void movePointer(QQuickWindow& window, QPointF scenePoint) {
    QMouseEvent move(QEvent::MouseMove, scenePoint, window.mapToGlobal(scenePoint.toPoint()),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, which is what lets the event live on the stack.
    // postEvent would take ownership and need a heap object.
    QCoreApplication::sendEvent(&window, &move);
}

} // namespace

// A known flag with a bad value still returns true, so callers must look at `problem` as well. It
// is never cleared here, and a row option keeps its former value when its number does not parse.
bool parseWishlistFlag(const std::string& flag, const std::string& value,
                       WishlistShotOptions& options, std::string& problem) {
    if (flag == "--query") {
        options.query = value;
    } else if (flag == "--submit") {
        options.submit = value == "yes";
    } else if (flag == "--sort") {
        if (value != "oldest" && value != "newest") {
            problem = "--sort takes oldest or newest";
        }
        options.oldest = value == "oldest";
    } else if (flag == "--hover-row") {
        // stoi throws for text such as "x" and for a number too big for int; both exceptions
        // derive from std::exception.
        try {
            options.hoverRow = std::stoi(value);
        } catch (const std::exception&) {
            problem = "--hover-row takes a row number";
        }
    } else if (flag == "--add-row") {
        try {
            options.addRow = std::stoi(value);
        } catch (const std::exception&) {
            problem = "--add-row takes a row number";
        }
    } else if (flag == "--preview-row") {
        try {
            options.previewRow = std::stoi(value);
        } catch (const std::exception&) {
            problem = "--preview-row takes a row number";
        }
    } else {
        return false;
    }
    return true;
}

namespace {

// The position is constant, 12 of 30 seconds or 0.4 of the clip, so the progress drawn does not
// depend on when the picture is taken.
struct StillClip final : PreviewPlayback {
    [[nodiscard]] double currentSeconds() const override { return 12; }
    [[nodiscard]] std::optional<double> durationSeconds() const override { return 30; }
};

} // namespace

void installStillPreviews(WishlistOutlets& outlets) {
    WishlistOutlets::Previews previews;
    previews.play = [](QUrl, float) { return std::make_unique<StillClip>(); };
    // A wished song's clip is "found" at once, without asking the catalogue.
    previews.lookUp = [](const WishlistItem&) -> SongPreview::Resolver {
        // The coroutine lambda captures nothing, so its suspended body cannot refer to a closure
        // that is already gone.
        return []() -> QCoro::Task<std::optional<QUrl>> {
            co_return QUrl(QStringLiteral("http://127.0.0.1/clip.m4a"));
        };
    };
    previews.allowLoopbackHttp = true;
    outlets.setPreviews(std::move(previews));
}

bool stageWishlist(QQuickWindow& window, const WishlistShotOptions& options) {
    auto* model = window.findChild<WishlistScreenModel*>();
    if (model == nullptr) {
        std::fprintf(stderr, "vorrata-shot: the wishlist screen is not shown\n");
        return false;
    }
    if (options.oldest) {
        model->setNewestFirst(false);
    }
    if (!options.query.empty()) {
        model->setSearchExpanded(true);
        model->setQuery(QString::fromStdString(options.query));
    }
    if (options.submit) {
        model->submitSearch();
        if (!waitFor([&] {
                return model->searchState() != WishlistScreenModel::SearchState::Searching;
            })) {
            std::fprintf(stderr, "vorrata-shot: the search did not answer\n");
            return false;
        }
    }
    if (options.addRow >= 0) {
        // The range is tested first, so kindAt is only asked about rows that exist.
        if (options.addRow >= model->rowCount() ||
            model->kindAt(options.addRow) != WishlistScreenModel::RowKind::Result) {
            std::fprintf(stderr, "vorrata-shot: row %d is no search result\n", options.addRow);
            return false;
        }
        model->addResult(model->valueAt(options.addRow, WishlistScreenModel::IdRole).toString());
        if (!waitFor([&] {
                return !model->valueAt(options.addRow, WishlistScreenModel::AddingRole).toBool();
            })) {
            std::fprintf(stderr, "vorrata-shot: the add did not end\n");
            return false;
        }
    }
    if (options.previewRow >= 0) {
        if (options.previewRow >= model->rowCount() ||
            !model->valueAt(options.previewRow, WishlistScreenModel::HasPreviewRole).toBool()) {
            std::fprintf(stderr, "vorrata-shot: row %d has no preview\n", options.previewRow);
            return false;
        }
        const QString id = model->valueAt(options.previewRow, WishlistScreenModel::IdRole).toString();
        // Saved items and search results are started by different calls, though both take the id
        // read from the row.
        if (model->kindAt(options.previewRow) == WishlistScreenModel::RowKind::Item) {
            model->toggleItemPreview(id);
        } else {
            model->togglePreview(id);
        }
        // Only "playing" ends the wait early; any other state, a failed one included, runs into
        // the time limit.
        if (!waitFor([&] {
                return model->valueAt(options.previewRow, WishlistScreenModel::PreviewStateRole)
                           .toString() == QLatin1String("playing");
            })) {
            std::fprintf(stderr, "vorrata-shot: the preview did not start\n");
            return false;
        }
    }
    if (options.hoverRow >= 0) {
        auto* list = window.findChild<QQuickItem*>(QStringLiteral("wishlistRows"));
        QQuickItem* row = nullptr;
        if (list != nullptr) {
            // Called by name because the list view's C++ class is not public Qt API. The result
            // stays null when the call fails or the view has no delegate for that index, and both
            // end in the message below.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row),
                                      Q_ARG(int, options.hoverRow));
        }
        if (row == nullptr) {
            std::fprintf(stderr, "vorrata-shot: no row %d to hover\n", options.hoverRow);
            return false;
        }
        movePointer(window, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)));
    }
    return true;
}

} // namespace vorrata::shot
