/*
 * Runs the window's menu commands and carries a quit through its stages. Simple commands go
 * straight to the models, and titles and enabled states are worked out from the models on each
 * read. A quit asks about open sheets, waits for their saves, then gives unkept edits a last try
 * before the program ends; a question or a failed save can stop it on the way. mQuestion holds the
 * question being asked, and mQuitting marks a wait for saves or edits. answerQuitQuestion takes
 * the quit up again from the choice made.
 */
#include "ui/shell/MenuCommands.h"

#include "playback/Player.h"
#include "ui/library/LibraryEditChain.h"
#include "ui/shell/MiniMode.h"
#include "ui/shell/SettingsModel.h"
#include "ui/shell/WindowContext.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <utility>

namespace vorrata {

// The models are held by reference, so they must outlive this object. No title or state is cached
// here: the connections only tell readers to ask again.
MenuCommands::MenuCommands(Models models, QObject* parent)
    : QObject(parent), mModels(std::move(models)) {
    connect(&mModels.miniMode, &MiniMode::isOnChanged, this, &MenuCommands::miniPlayerTitleChanged);
    connect(&mModels.player, &Player::isPlayingChanged, this, &MenuCommands::playPauseTitleChanged);
    connect(&mModels.settings, &SettingsModel::isScanningChanged, this,
            &MenuCommands::canRefreshLibraryChanged);
    // canRefreshLibrary combines two model states, so a change in either one has to announce it.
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

// Qt drops the filter when either object is destroyed, and installing it twice on one window still
// runs it once per event.
void MenuCommands::watchQuitKey(QObject* window) {
    if (window != nullptr) {
        window->installEventFilter(this);
    }
}

bool MenuCommands::isQuitKey(int key, Qt::KeyboardModifiers modifiers, bool repeated) {
    // The keypad flag says where a key sits, not what is held, so it is masked out. Ctrl+Q with
    // that flag still quits, while Ctrl+Shift+Q leaves Control and Shift in `held` and does not
    // match.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    return key == Qt::Key_Q && held == Qt::ControlModifier && !repeated;
}

bool MenuCommands::eventFilter(QObject* watched, QEvent* event) {
    // The shortcut takes the key before the window sees it, unless a modal sheet holds it back.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isQuitKey(key->key(), key->modifiers(), key->isAutoRepeat())) {
            quit();
            // The key is consumed even when quit() only asks a question or finds a quit already
            // under way.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MenuCommands::quit() {
    // mQuitting is tested first, so no new sheets question is raised while saves or edits are
    // being waited for.
    if (mQuitting || askAboutSheets()) {
        return;
    }
    saveSheetsThenQuit(false);
}

bool MenuCommands::askAboutSheets() {
    if (!mModels.sheets) {
        return false;
    }
    std::optional<QuitQuestion> question = sheetsQuestion(mModels.sheets->sheets());
    if (!question) {
        return false;
    }
    ask(std::move(*question));
    return true;
}

void MenuCommands::saveSheetsThenQuit(bool changedToo) {
    std::vector<SheetForm*> saving;
    if (mModels.sheets) {
        for (SheetForm* form : mModels.sheets->forms()) {
            const SheetForm::State state = form->formState();
            // With one form Saving and one Changed, `changedToo` false waits for the first alone;
            // true takes both.
            if (state == SheetForm::State::Saving ||
                (changedToo && state == SheetForm::State::Changed)) {
                saving.push_back(form);
            }
        }
    }
    if (saving.empty()) {
        quitUnlessUnkept();
        return;
    }
    mQuitting = true;
    struct Outcome {
        size_t left = 0;
        bool allStored = true;
    };
    // The count starts at the full number before any form is asked, so a form that answers at once
    // cannot bring it to zero while others are still to be asked. With two forms it goes 2, 1, 0,
    // and only the last answer goes on.
    auto outcome = std::make_shared<Outcome>(Outcome{saving.size(), true});
    QPointer<MenuCommands> self(this);
    for (SheetForm* form : saving) {
        form->saveForQuit([self, outcome](bool stored) {
            outcome->allStored = outcome->allStored && stored;
            // The callbacks may run after this object is gone, so `self` is checked before any
            // member is touched.
            if (--outcome->left > 0 || !self) {
                return;
            }
            // Cleared before going on, because quitWhenKept returns at once while it is set.
            self->mQuitting = false;
            // A sheet that did not store its changes stays open and says why; the program
            // stays with it.
            if (outcome->allStored) {
                self->quitUnlessUnkept();
            }
        });
    }
}

void MenuCommands::quitUnlessUnkept() {
    if (!mModels.edits || mModels.edits->unkeptCount() == 0) {
        endProgram();
        return;
    }
    quitWhenKept();
}

// A QCoro task starts when called and runs on after its handle is dropped, so quitUnlessUnkept can
// ignore the result.
QCoro::Task<> MenuCommands::quitWhenKept() {
    if (mQuitting) {
        co_return;
    }
    mQuitting = true;
    QPointer<MenuCommands> self(this);
    // Room may have come since the last try; the journal may take them now.
    auto keeping = mModels.edits->keepForQuit();
    const size_t unkept = co_await std::move(keeping);
    // This object may have been destroyed during the wait; `self` lives in the coroutine's frame
    // and can still be read.
    if (!self) {
        co_return;
    }
    mQuitting = false;
    if (unkept == 0) {
        endProgram();
    } else {
        ask(unkeptQuestion(unkept));
    }
}

// Unlike quit(), this leaves the ending to the caller when it returns true, and asks about unkept
// edits without trying to store them again.
bool MenuCommands::mayCloseWindow() {
    if (mQuestion || mQuitting || askAboutSheets()) {
        return false;
    }
    if (mModels.sheets) {
        for (const SheetForm* form : mModels.sheets->forms()) {
            if (form->formState() == SheetForm::State::Saving) {
                // The close is refused for now; once the saves succeed, the quit goes on from
                // their callback without another close.
                saveSheetsThenQuit(false);
                return false;
            }
        }
    }
    if (!mModels.edits || mModels.edits->unkeptCount() == 0) {
        return true;
    }
    ask(unkeptQuestion(mModels.edits->unkeptCount()));
    return false;
}

void MenuCommands::endProgram() {
    if (mModels.endProgram) {
        mModels.endProgram();
    } else {
        QCoreApplication::quit();
    }
}

void MenuCommands::ask(QuitQuestion question) {
    // Asking the same question again emits nothing, so a repeated Ctrl+Q leaves the one on show
    // undisturbed.
    if (question == mQuestion) {
        return;
    }
    mQuestion = std::move(question);
    QVariantList choices;
    for (const QuitChoice choice : mQuestion->choices) {
        choices.append(QVariantMap{{QStringLiteral("name"), quitChoiceName(choice)},
                                   {QStringLiteral("text"), quitChoiceText(choice)},
                                   {QStringLiteral("prominent"), choice == mQuestion->prominent}});
    }
    // The choices are replaced before quitQuestionChanged goes out, so its listeners find the
    // matching buttons.
    if (choices != mChoices) {
        mChoices = std::move(choices);
        emit quitChoicesChanged();
    }
    emit quitQuestionChanged();
}

QString MenuCommands::quitQuestion() const {
    return mQuestion ? mQuestion->text : QString();
}

QString MenuCommands::quitQuestionTitle() const {
    return mQuestion ? mQuestion->title : QString();
}

QVariantList MenuCommands::quitChoices() const {
    return mChoices;
}

void MenuCommands::answerQuitQuestion(const QString& name) {
    if (!mQuestion) {
        return;
    }
    const auto offered =
        std::find_if(mQuestion->choices.begin(), mQuestion->choices.end(),
                     [&](QuitChoice choice) { return quitChoiceName(choice) == name; });
    if (offered == mQuestion->choices.end()) {
        return;
    }
    // Copied because waitToQuit destroys the question that `offered` points into.
    const QuitChoice choice = *offered;
    // Put away before acting, since the chosen branch may ask a new question, which a later reset
    // would wipe out.
    waitToQuit();
    switch (choice) {
    case QuitChoice::Save:
        saveSheetsThenQuit(true);
        break;
    case QuitChoice::DontSave:
        // The sheets' changes go with the program; edits that could not be kept are still
        // asked about.
        quitUnlessUnkept();
        break;
    case QuitChoice::Quit:
        endProgram();
        break;
    case QuitChoice::Cancel:
    // Putting the question away above was all these two need.
    case QuitChoice::Wait:
        break;
    }
}

void MenuCommands::waitToQuit() {
    if (mQuestion) {
        mQuestion.reset();
        emit quitQuestionChanged();
    }
}

void MenuCommands::quitAnyway() {
    waitToQuit();
    endProgram();
}

void MenuCommands::showArchivedPlaylists() {
    mModels.window.showArchivedPlaylists();
}

} // namespace vorrata
