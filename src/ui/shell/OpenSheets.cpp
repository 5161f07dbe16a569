/*
 * Builds the questions a quit asks before changes are lost, and keeps the two lists around them:
 * the sheets now open and the waits on a sheet's save. Models enter an OpenSheets list through
 * joinSheets; sheets() reads the name and state of each form whose owner still lives, and
 * sheetsQuestion turns those into a question or none. In SheetSaves, join queues a callback, and
 * both saveEnded and the destructor empty that queue through ended.
 */
#include "ui/shell/OpenSheets.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vorrata {
namespace {

// "Get Info", "Get Info and Playlist Details", "A, B and C".
QString namesOf(const std::vector<QString>& names) {
    QString text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // Of three names, the second follows a comma and the third " and "; of two, the second
            // is also the last and gets " and ".
            text += i + 1 == names.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        }
        text += names[i];
    }
    return text;
}

} // namespace

QString saveFailureText(const std::string& failure) {
    return QStringLiteral("Could not save the changes. ") + QString::fromStdString(failure);
}

std::optional<QuitQuestion> sheetsQuestion(const std::vector<OpenSheet>& sheets) {
    std::vector<QString> changed;
    bool refused = false;
    for (const OpenSheet& sheet : sheets) {
        // Unchanged and Saving sheets are passed over, so a list of only these gives no question.
        // One Refused sheet among several Changed ones is enough to drop the Save choice for all.
        if (sheet.state == SheetForm::State::Changed || sheet.state == SheetForm::State::Refused) {
            changed.push_back(sheet.name);
            refused = refused || sheet.state == SheetForm::State::Refused;
        }
    }
    if (changed.empty()) {
        return std::nullopt;
    }
    const QString holds = changed.size() == 1 ? QStringLiteral("holds") : QStringLiteral("hold");
    QuitQuestion question;
    question.title = QStringLiteral("Unsaved Changes");
    if (refused) {
        // Save would refuse them: the way to keep them is the sheet itself.
        question.text = QStringLiteral("%1 %2 changes that cannot be saved as they stand. Quit "
                                       "without saving them?")
                            .arg(namesOf(changed), holds);
        question.choices = {QuitChoice::DontSave, QuitChoice::Cancel};
        question.prominent = QuitChoice::Cancel;
    } else {
        // Both markers are filled by one arg() call, so a "%2" inside a sheet's name stays as
        // text; chained calls would replace it.
        question.text =
            QStringLiteral("%1 %2 changes you have not saved. Save them before you quit?")
                .arg(namesOf(changed), holds);
        question.choices = {QuitChoice::DontSave, QuitChoice::Cancel, QuitChoice::Save};
        question.prominent = QuitChoice::Save;
    }
    return question;
}

QuitQuestion unkeptQuestion(size_t unkept) {
    QuitQuestion question;
    question.title = QStringLiteral("Changes Not Saved");
    question.text = unkept == 1
                        ? QStringLiteral("1 change could not be saved. Quit anyway?")
                        : QStringLiteral("%1 changes could not be saved. Quit anyway?").arg(unkept);
    question.choices = {QuitChoice::Wait, QuitChoice::Quit};
    question.prominent = QuitChoice::Wait;
    return question;
}

namespace {

struct ChoiceWords {
    QuitChoice choice;
    const char* name;
    const char* text;
};
// wordsOf dereferences its search result without comparing it to the end, so each QuitChoice must
// have a row here; a new enumerator needs one too.
constexpr ChoiceWords kChoiceWords[] = {
    {QuitChoice::DontSave, "DontSave", "Don't Save"},
    {QuitChoice::Cancel, "Cancel", "Cancel"},
    {QuitChoice::Save, "Save", "Save"},
    {QuitChoice::Wait, "Wait", "Wait"},
    {QuitChoice::Quit, "Quit", "Quit"},
};

const ChoiceWords& wordsOf(QuitChoice choice) {
    return *std::find_if(std::begin(kChoiceWords), std::end(kChoiceWords),
                         [&](const ChoiceWords& words) { return words.choice == choice; });
}

} // namespace

QString quitChoiceText(QuitChoice choice) {
    return QString::fromLatin1(wordsOf(choice).text);
}

QString quitChoiceName(QuitChoice choice) {
    return QString::fromLatin1(wordsOf(choice).name);
}

OpenSheets::OpenSheets(QObject* parent) : QObject(parent) {}

void OpenSheets::enter(QObject& owner, SheetForm& form) {
    // Leaving first keeps one entry per owner: entering again replaces the form and moves it to
    // the end of the order.
    leave(owner);
    mEntries.push_back({QPointer<QObject>(&owner), &form});
}

void OpenSheets::leave(const QObject& owner) {
    // Entries of destroyed owners go as well, whoever is leaving: their QPointer has turned null
    // by itself.
    std::erase_if(mEntries, [&](const Entry& entry) {
        return entry.owner.isNull() || entry.owner.data() == &owner;
    });
}

std::vector<SheetForm*> OpenSheets::forms() const {
    std::vector<SheetForm*> open;
    for (const Entry& entry : mEntries) {
        // The owner implements the form, so once the owner is gone the form pointer dangles and
        // must not be handed out.
        if (!entry.owner.isNull()) {
            open.push_back(entry.form);
        }
    }
    return open;
}

std::vector<OpenSheet> OpenSheets::sheets() const {
    std::vector<OpenSheet> open;
    for (const SheetForm* form : forms()) {
        open.push_back({form->sheetName(), form->formState()});
    }
    return open;
}

SheetSaves::~SheetSaves() {
    ended(false);
}

void SheetSaves::join(const std::function<bool()>& saving, const std::function<void()>& save,
                      std::function<void(bool stored)> done) {
    // `saving` is asked twice: first to join a running save instead of starting another, then to
    // see whether `save` began one. A wait is queued only if the save still runs when `save`
    // returns.
    if (!saving()) {
        save();
    }
    if (!saving()) {
        done(false);
        return;
    }
    mWaiting.push_back(std::move(done));
}

// The list is emptied before the first call, so a later ended(), such as the destructor's, tells
// nobody twice, and a join made from inside a `done` waits for the next end.
void SheetSaves::ended(bool stored) {
    // A wait told may end the program's loop or close this sheet: the list is let go first.
    for (auto& done : std::exchange(mWaiting, {})) {
        done(stored);
    }
}

void SheetSaves::saveEnded(const std::optional<std::string>& failure, bool& saving,
                           QString& failureText, const std::function<void()>& close,
                           const std::function<void()>& changed) {
    if (!failure) {
        // `close` comes last because it may destroy this object. `saving` is left on along this
        // path.
        ended(true);
        close();
        return;
    }
    // Both values are set before `changed` and the waits run, so whoever reads them from there
    // finds the save over and its cause in place.
    saving = false;
    failureText = saveFailureText(*failure);
    changed();
    ended(false);
}

bool joinSheets(QPointer<OpenSheets>& current, OpenSheets* sheets, QObject& owner,
                SheetForm& form) {
    // The same list again changes nothing, so the sheet keeps its place, where enter() would move
    // it to the end. A list destroyed meanwhile reads as null here.
    if (current.data() == sheets) {
        return false;
    }
    if (current) {
        current->leave(owner);
    }
    current = sheets;
    if (current) {
        current->enter(owner, form);
    }
    return true;
}

} // namespace vorrata
