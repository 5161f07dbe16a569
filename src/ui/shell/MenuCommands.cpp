#include "ui/shell/MenuCommands.h"

#include "playback/Player.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <utility>

namespace vorrata {

MenuCommands::MenuCommands(Models models, QObject* parent)
    : QObject(parent), mModels(std::move(models)) {
    connect(&mModels.miniMode, &MiniMode::isOnChanged, this, &MenuCommands::miniPlayerTitleChanged);
    connect(&mModels.player, &Player::isPlayingChanged, this, &MenuCommands::playPauseTitleChanged);
    connect(&mModels.settings, &SettingsModel::isScanningChanged, this,
            &MenuCommands::canRefreshLibraryChanged);
    connect(&mModels.settings, &SettingsModel::canStoreChanged, this,
            &MenuCommands::canRefreshLibraryChanged);
    connect(&mModels.window, &WindowContext::canActivateSearchChanged, this,
            &MenuCommands::canFindChanged);
}

QString MenuCommands::miniPlayerTitle() const {
    return mModels.miniMode.isOn() ? QStringLiteral("Full Player") : QStringLiteral("Mini Player");
}

QString MenuCommands::playPauseTitle() const {
    return mModels.player.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
}

bool MenuCommands::canRefreshLibrary() const {
    // A refused library takes no scan; Settings says why.
    return !mModels.settings.isScanning() && mModels.settings.canStore();
}

bool MenuCommands::canFind() const {
    return mModels.window.canActivateSearch();
}

void MenuCommands::toggleMiniPlayer() {
    mModels.miniMode.toggle();
}

void MenuCommands::find() {
    mModels.window.activateSearch();
}

void MenuCommands::togglePlayPause() {
    mModels.player.togglePlayPause();
}

void MenuCommands::next() {
    mModels.player.next();
}

void MenuCommands::previous() {
    mModels.player.previous();
}

void MenuCommands::addFolder(const QUrl& folder) {
    if (folder.isEmpty() || !folder.isLocalFile()) {
        return;
    }
    mModels.settings.addFolder(folder.toLocalFile());
}

void MenuCommands::refreshLibrary() {
    // The shortcut stays live while the item is greyed out; it must do nothing then too.
    if (!canRefreshLibrary()) {
        return;
    }
    mModels.settings.refreshLibrary(mModels.reloadLibrary);
}

void MenuCommands::watchQuitKey(QObject* window) {
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

bool MenuCommands::isQuitKey(int key, Qt::KeyboardModifiers modifiers, bool repeated) {
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    return key == Qt::Key_Q && held == Qt::ControlModifier && !repeated;
}

bool MenuCommands::eventFilter(QObject* watched, QEvent* event) {
    // The shortcut takes the key before the window sees it, unless a modal sheet holds it back.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isQuitKey(key->key(), key->modifiers(), key->isAutoRepeat())) {
            quit();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuCommands::quit() {
    if (!mModels.edits || mModels.edits->unkeptCount() == 0) {
        QCoreApplication::quit();
        return;
    }
    quitWhenKept();
}

QCoro::Task<> MenuCommands::quitWhenKept() {
    if (mQuitting) {
        co_return;
    }
    mQuitting = true;
    QPointer<MenuCommands> self(this);
    // Room may have come since the last try; the journal may take them now.
    auto keeping = mModels.edits->keepForQuit();
    const size_t unkept = co_await std::move(keeping);
    if (!self) {
        co_return;
    }
    mQuitting = false;
    if (unkept == 0) {
        QCoreApplication::quit();
    } else {
        ask(unkept);
    }
}

bool MenuCommands::mayCloseWindow() {
    if (!mQuitQuestion.isEmpty()) {
        return false;
    }
    if (!mModels.edits || mModels.edits->unkeptCount() == 0) {
        return true;
    }
    ask(mModels.edits->unkeptCount());
    return false;
}

void MenuCommands::ask(size_t unkept) {
    const QString question =
        unkept == 1 ? QStringLiteral("1 change could not be saved. Quit anyway?")
                    : QStringLiteral("%1 changes could not be saved. Quit anyway?").arg(unkept);
    if (question != mQuitQuestion) {
        mQuitQuestion = question;
        emit quitQuestionChanged();
    }
}

void MenuCommands::waitToQuit() {
    if (!mQuitQuestion.isEmpty()) {
        mQuitQuestion.clear();
        emit quitQuestionChanged();
    }
}

void MenuCommands::quitAnyway() {
    waitToQuit();
    QCoreApplication::quit();
}

void MenuCommands::showArchivedPlaylists() {
    mModels.window.showArchivedPlaylists();
}

} // namespace vorrata
