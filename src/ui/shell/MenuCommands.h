#pragma once

#include <QEvent>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>

namespace vorrata {

class LibraryEditChain;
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
    Q_PROPERTY(QString quitQuestion READ quitQuestion NOTIFY quitQuestionChanged)

public:
    struct Models {
        MiniMode& miniMode;
        Player& player;
        SettingsModel& settings;
        WindowContext& window;
        /** Awaited after a refresh stored its scan: the library reads again. */
        std::function<QCoro::Task<>()> reloadLibrary;
        /** Whose unsaved edits a quit asks about; none: a quit never asks. */
        LibraryEditChain* edits = nullptr;
    };

    explicit MenuCommands(Models models, QObject* parent = nullptr);

    /** "Mini Player", or "Full Player" while mini mode is on. */
    [[nodiscard]] QString miniPlayerTitle() const;
    /** "Pause" while playing, else "Play". */
    [[nodiscard]] QString playPauseTitle() const;
    /** False while a scan runs, and while the library is refused (SettingsModel::canStore). */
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
    /**
     * "Quit Vorrata": ends the application's event loop; the shutdown runs from there. When
     * edits could be stored neither in the library nor in its journal, it asks first
     * (quitQuestion) and quits only on quitAnyway.
     */
    Q_INVOKABLE void quit();
    /**
     * Whether the window may close (and so the program end) now; when not, the question is
     * asked as for quit.
     */
    Q_INVOKABLE bool mayCloseWindow();
    /** "N changes could not be saved. Quit anyway?" while the quit asks; else empty. */
    [[nodiscard]] QString quitQuestion() const { return mQuitQuestion; }
    /** The question's "Wait": the program goes on and the edits wait for room. */
    Q_INVOKABLE void waitToQuit();
    /** The question's "Quit": ends the program, losing what could not be kept. */
    Q_INVOKABLE void quitAnyway();

    /**
     * Ctrl+Q quits from anywhere in `window`: the window-wide shortcut stands aside while a
     * modal sheet is open, and the key then reaches the window; from there it quits as the
     * command does. Other keys go on.
     */
    void watchQuitKey(QObject* window);
    /** Ctrl+Q, pressed (not held and repeated): the key that quits. */
    [[nodiscard]] static bool isQuitKey(int key, Qt::KeyboardModifiers modifiers, bool repeated);

signals:
    void miniPlayerTitleChanged();
    void playPauseTitleChanged();
    void canRefreshLibraryChanged();
    void canFindChanged();
    void quitQuestionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /** Quits once the edits are kept, or asks. */
    QCoro::Task<> quitWhenKept();
    void ask(size_t unkept);

    Models mModels;
    QString mQuitQuestion;
    // A quit waits for the last try of the edits; a second Ctrl+Q meanwhile adds nothing.
    bool mQuitting = false;
};

} // namespace vorrata
