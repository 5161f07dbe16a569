#pragma once

#include "ui/shell/OpenSheets.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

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
    Q_PROPERTY(QString quitQuestionTitle READ quitQuestionTitle NOTIFY quitQuestionChanged)
    /**
     * The choices of the question asked last, left to right: {name, text, prominent} each.
     * They stay as they were once it is answered, so the button pressed outlives its press.
     */
    Q_PROPERTY(QVariantList quitChoices READ quitChoices NOTIFY quitChoicesChanged)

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
        /** The sheets whose forms a quit asks about first; none: it asks about none. */
        OpenSheets* sheets = nullptr;
        /** Ends the program's event loop; none: QCoreApplication::quit. */
        std::function<void()> endProgram;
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
     * "Quit Vorrata": ends the application's event loop; the shutdown runs from there. An open
     * sheet holding changes is asked about first (Save, Don't Save, Cancel; sheetsQuestion),
     * and a sheet's Save under way is waited for; a Save that does not store its changes
     * stops the quit, the sheet open on them and saying why. When edits could then be stored
     * neither in the library nor in its journal, it asks again (unkeptQuestion) and quits only
     * on quitAnyway.
     */
    Q_INVOKABLE void quit();
    /**
     * Whether the window may close (and so the program end) now; when not, the question is
     * asked (or the sheets' saves waited for) as for quit.
     */
    Q_INVOKABLE bool mayCloseWindow();
    /** The question's text while the quit asks; else empty. */
    [[nodiscard]] QString quitQuestion() const;
    [[nodiscard]] QString quitQuestionTitle() const;
    [[nodiscard]] QVariantList quitChoices() const;
    /** The question as it is asked now; none while nothing is asked. */
    [[nodiscard]] const std::optional<QuitQuestion>& askedQuestion() const noexcept {
        return mQuestion;
    }
    /** A choice of the question, by its name in quitChoices; one it does not offer does nothing. */
    Q_INVOKABLE void answerQuitQuestion(const QString& choice);
    /** The question put away (Escape, Wait, Cancel): the program goes on as it was. */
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
    void quitChoicesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /** Asks about the open sheets' changes; false when there is nothing to ask. */
    bool askAboutSheets();
    /**
     * Saves the sheets that hold changes (all of them, or only those already saving), then
     * goes on with the quit when every one stored its changes.
     */
    void saveSheetsThenQuit(bool changedToo);
    /** Quits, unless edits neither the library nor its journal holds would be lost. */
    void quitUnlessUnkept();
    /** Quits once the edits are kept, or asks. */
    QCoro::Task<> quitWhenKept();
    void ask(QuitQuestion question);
    void endProgram();

    Models mModels;
    std::optional<QuitQuestion> mQuestion;
    QVariantList mChoices;
    // A quit waits for the sheets' saves and the last try of the edits; a second Ctrl+Q
    // meanwhile adds nothing.
    bool mQuitting = false;
};

} // namespace vorrata
