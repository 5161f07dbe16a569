#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vorrata {

class MiniMode;
class Player;
class SettingsModel;
class WindowContext;

/**
 * The window's menu commands: their titles and enabled states follow the models, and each
 * action runs on the main thread. Play/Pause only shows "Space": the Space-bar monitor
 * handles the key, so a second binding would toggle twice.
 */
class MenuCommands final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString miniPlayerTitle READ miniPlayerTitle NOTIFY miniPlayerTitleChanged)
    Q_PROPERTY(QString playPauseTitle READ playPauseTitle NOTIFY playPauseTitleChanged)
    Q_PROPERTY(bool canRefreshLibrary READ canRefreshLibrary NOTIFY canRefreshLibraryChanged)
    Q_PROPERTY(bool canFind READ canFind NOTIFY canFindChanged)

public:
    struct Models {
        MiniMode& miniMode;
        Player& player;
        SettingsModel& settings;
        WindowContext& window;
        /** Awaited after a refresh stored its scan: the library reads again. */
        std::function<QCoro::Task<>()> reloadLibrary;
    };

    explicit MenuCommands(Models models, QObject* parent = nullptr);

    /** "Mini Player", or "Full Player" while mini mode is on. */
    [[nodiscard]] QString miniPlayerTitle() const;
    /** "Pause" while playing, else "Play". */
    [[nodiscard]] QString playPauseTitle() const;
    /** False while a scan runs. */
    [[nodiscard]] bool canRefreshLibrary() const;
    /** True while a screen offers its search field. */
    [[nodiscard]] bool canFind() const;

    Q_INVOKABLE void toggleMiniPlayer();
    Q_INVOKABLE void find();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    /** The folder chooser's answer; an empty or non-local URL (cancelled) adds nothing. */
    Q_INVOKABLE void addFolder(const QUrl& folder);
    Q_INVOKABLE void refreshLibrary();
    Q_INVOKABLE void showArchivedPlaylists();
    /** "Quit Vorrata": ends the application's event loop; the shutdown runs from there. */
    Q_INVOKABLE void quit();

signals:
    void miniPlayerTitleChanged();
    void playPauseTitleChanged();
    void canRefreshLibraryChanged();
    void canFindChanged();

private:
    Models mModels;
};

} // namespace vorrata
