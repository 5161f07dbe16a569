/*
 * Holds the window open after the first picture and takes a further one after each burst of
 * changes, printing a JSON line for each. holdWindow connects the selection, library and device
 * signals to `changed`, which queues one run of `shoot`; a settings revision also passes through
 * `revised`, which makes `shoot` wait for the open page's data. The lambdas share flags on
 * holdWindow's stack and run from the event loop it starts, so they must not outlive the call.
 */
#include "ShotHold.h"

#include "ShotDevices.h"
#include "ShotWait.h"
#include "app/Application.h"
#include "ui/devices/DeviceSettingsModel.h"
#include "ui/devices/DevicesModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/shell/WindowContext.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace vorrata::shot {

namespace {

// A selection of kind "device" with id "7" gives "device:7"; without an id the kind stands alone.
// Empty when there is no window context.
QString routeOf(vorrata::Application& application) {
    const WindowContext* context = application.windowContext();
    if (context == nullptr) {
        return {};
    }
    const QString kind = QString::fromLatin1(SidebarItem::kindName(context->selectionKind()));
    const QString id = context->selectionId();
    return id.isEmpty() ? kind : kind + u':' + id;
}

// NAME.png's n-th sibling: NAME-n.png.
QString numberedFile(const QString& first, int number) {
    // "out/page.png" with 2 gives "out/page-2.png", and "a.b.png" with 1 gives "a.b-1.png", as the
    // base name runs to the last dot. A bare "page" becomes "./page-1.png".
    const QFileInfo info(first);
    const QString suffix = info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix();
    return info.path() + u'/' + info.completeBaseName() + u'-' + QString::number(number) + u'.' +
           suffix;
}

} // namespace

std::string holdLine(const std::string& file, const QImage& picture,
                     vorrata::Application& application, QQuickWindow& window) {
    QString summary;
    if (QQuickItem* page = findItem(window.contentItem(), QStringLiteral("DeviceSettingsScreen"))) {
        if (auto* model = page->property("model").value<QObject*>()) {
            summary = model->property("summaryLine").toString();
        }
    }
    QJsonArray playlists;
    // Without a library the array stays empty, so the key is still present for whoever reads the
    // line.
    if (application.library() != nullptr) {
        for (const Playlist& playlist : application.library()->playlists()) {
            playlists.append(QString::fromStdString(playlist.name));
        }
    }
    const QJsonObject line{{"png", QString::fromStdString(file)},
                           {"width", picture.width()},
                           {"height", picture.height()},
                           {"route", routeOf(application)},
                           {"summary", summary},
                           {"playlists", playlists}};
    // Compact output has no line breaks, and one inside a playlist name is escaped, so a printed
    // line stands for exactly one picture.
    return QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
}

bool holdWindow(vorrata::Application& application, QQuickWindow& window,
                const std::string& firstFile, const QImage& firstPicture, int seconds,
                const std::function<void()>& settle) {
    std::printf("%s\n", holdLine(firstFile, firstPicture, application, window).c_str());
    // Output to a pipe is buffered in blocks; without the flush a program reading along would not
    // see the line until much later.
    std::fflush(stdout);

    // The program's own loop: a quit signal (SIGTERM) ends it as it ends the program.
    QTimer::singleShot(std::chrono::seconds(seconds), QCoreApplication::instance(),
                       &QCoreApplication::quit);
    bool failed = false;
    bool scheduled = false;
    int shots = 0;
    const QString first = QString::fromStdString(firstFile);
    // The context of the connections and timers below. It is destroyed when holdWindow returns,
    // which cuts them off, so no later signal can run a lambda whose captured locals are gone.
    QObject scope;
    // After a revision change the open device page reads its settings again off the GUI
    // thread; its picture waits until they landed.
    bool awaitingPage = false;
    QMetaObject::Connection pageLanded;
    const auto revised = [&] {
        // Looked up afresh at each revision, since navigation may have replaced the page. With no
        // device page open there is nothing to wait for and the flag stays as it is.
        QQuickItem* page = findItem(window.contentItem(), QStringLiteral("DeviceSettingsScreen"));
        auto* model = page == nullptr
                          ? nullptr
                          : qobject_cast<DeviceSettingsModel*>(
                                page->property("model").value<QObject*>());
        if (model != nullptr) {
            awaitingPage = true;
            // Drops the connection of an earlier revision, so several in a row leave a single one,
            // on the model now showing.
            QObject::disconnect(pageLanded);
            pageLanded = QObject::connect(model, &DeviceSettingsModel::picksChanged, &scope,
                                          [&] { awaitingPage = false; });
        }
    };
    const auto shoot = [&] {
        // Cleared before the waits, so a change that arrives during them queues a picture of its
        // own instead of being lost.
        scheduled = false;
        // If the page's data does not land within the limit, the picture is taken anyway; the flag
        // and the connection are then reset, so the next picture does not inherit this wait.
        waitFor([&] { return !awaitingPage; }, 10000);
        QObject::disconnect(pageLanded);
        awaitingPage = false;
        settle();
        if (!window.isVisible()) {
            // A quit (SIGTERM) that came while the window settled closes it: there is nothing
            // more to picture, and nothing went wrong.
            return;
        }
        const QImage picture = window.grabWindow();
        const QString file = numberedFile(first, ++shots);
        // The format is named, so the content is PNG whatever suffix was copied from the first
        // file.
        if (picture.isNull() || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "vorrata-shot: cannot write %s\n", qPrintable(file));
            // quit() makes exec() below return, and the flag turns that into a false result; a
            // timed or requested quit leaves it unset and returns true.
            failed = true;
            QCoreApplication::quit();
            return;
        }
        std::printf("%s\n", holdLine(file.toStdString(), picture, application, window).c_str());
        std::fflush(stdout);
    };
    // Changes that come together make one picture, taken once the window settled after them.
    const auto changed = [&] {
        // Of three signals in a row, the first sets the flag and starts the timer and the other
        // two do nothing. The zero timer fires once control is back in the event loop, after the
        // code that sent them has finished.
        if (!scheduled) {
            scheduled = true;
            QTimer::singleShot(0, &scope, shoot);
        }
    };
    // The context and the library may be null; their changes are then not watched, while the
    // device settings still are.
    if (WindowContext* context = application.windowContext()) {
        QObject::connect(context, &WindowContext::selectionChanged, &scope, changed);
        QObject::connect(context, &WindowContext::pathChanged, &scope, changed);
    }
    if (LibraryModel* library = application.library()) {
        QObject::connect(library, &LibraryModel::reloadTokenChanged, &scope, changed);
    }
    QObject::connect(&application.devices(), &DevicesModel::settingsRevisionChanged, &scope,
                     [&] {
                         // Both calls finish before the event loop can fire the timer, so `shoot`
                         // finds awaitingPage already set.
                         revised();
                         changed();
                     });
    QCoreApplication::exec();
    return !failed;
}

} // namespace vorrata::shot
