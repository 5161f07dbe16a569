#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * A sheet's form as a quit sees it: whether it holds what the person changed and has not
 * saved, and its own Save. Implemented by the models of the sheets that hold a form. Main
 * thread only.
 */
class SheetForm {
public:
    enum class State {
        /** As the sheet opened (or last saved): a quit loses nothing. */
        Unchanged,
        /** Changed, and Save would store it now. */
        Changed,
        /** Changed, but Save refuses it as it stands (a number field holding letters). */
        Refused,
        /** Its Save runs; what it ends with decides. */
        Saving,
    };

    /** What the sheet holds now. */
    [[nodiscard]] virtual State formState() const = 0;
    /** The sheet's name as the quit question says it: "Get Info", "Playlist Details". */
    [[nodiscard]] virtual QString sheetName() const = 0;
    /**
     * Runs the sheet's Save, or joins the one running, and calls `done` once it ended: true
     * when the changes were stored (the sheet then closes as after its own Save), false when
     * not (the sheet stays open and says why). A form that cannot save calls `done(false)`
     * at once.
     */
    virtual void saveForQuit(std::function<void(bool stored)> done) = 0;

protected:
    ~SheetForm() = default;
};

/**
 * What a sheet says under its form when a save did not store it: "Could not save the
 * changes. " and the cause.
 */
[[nodiscard]] QString saveFailureText(const std::string& failure);

/** A choice of the quit question, in the order the window lays them out. */
enum class QuitChoice { DontSave, Cancel, Save, Wait, Quit };

/** The question a quit asks before it would lose something; its texts and choices. */
struct QuitQuestion {
    QString title;
    QString text;
    std::vector<QuitChoice> choices;
    /** The choice drawn in the accent: the one a person most likely wants. */
    QuitChoice prominent = QuitChoice::Cancel;

    bool operator==(const QuitQuestion&) const = default;
};

/** An open sheet as the question names it. */
struct OpenSheet {
    QString name;
    SheetForm::State state = SheetForm::State::Unchanged;
};

/**
 * What a quit asks about the open sheets: nothing while none holds a change (or the changes
 * are being saved, which the quit then waits for); Save / Don't Save / Cancel while every
 * changed sheet may be saved; Don't Save / Cancel, saying so, while one holds what Save
 * refuses. Pure.
 */
[[nodiscard]] std::optional<QuitQuestion> sheetsQuestion(const std::vector<OpenSheet>& sheets);

/** What a quit asks when `unkept` edits could be stored neither in the library nor its journal. */
[[nodiscard]] QuitQuestion unkeptQuestion(size_t unkept);

/** A choice's button text: "Don't Save", "Cancel", "Save", "Wait", "Quit". */
[[nodiscard]] QString quitChoiceText(QuitChoice choice);
/** A choice's name for the views: its text without spaces or marks ("DontSave"). */
[[nodiscard]] QString quitChoiceName(QuitChoice choice);

/**
 * The sheets open in the window that hold a form, as their models enter and leave. A model
 * enters when it is handed the window's sheets and leaves when it goes. Main thread only.
 */
class OpenSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the window's one list of sheets.")

public:
    explicit OpenSheets(QObject* parent = nullptr);

    /** `form`, implemented by `owner`, is open until `owner` leaves or is destroyed. */
    void enter(QObject& owner, SheetForm& form);
    void leave(const QObject& owner);

    /** The forms open now, in the order they opened. */
    [[nodiscard]] std::vector<SheetForm*> forms() const;
    /** Each open form's name and state. */
    [[nodiscard]] std::vector<OpenSheet> sheets() const;

private:
    struct Entry {
        QPointer<QObject> owner;
        SheetForm* form = nullptr;
    };
    std::vector<Entry> mEntries;
};

/**
 * The quit's waits on one sheet's saves: a wait joins the save under way, or starts one, and
 * is told once that save ended; one still waiting when the sheet goes is told it was not
 * stored. Main thread only.
 */
class SheetSaves {
public:
    SheetSaves() = default;
    SheetSaves(const SheetSaves&) = delete;
    SheetSaves& operator=(const SheetSaves&) = delete;
    ~SheetSaves();

    /**
     * Calls `save` unless `saving()` already, then waits on the save: `done` comes with
     * ended(), or at once with false when no save runs even so (Save refused the form).
     */
    void join(const std::function<bool()>& saving, const std::function<void()>& save,
              std::function<void(bool stored)> done);
    /** The save ended: every wait is told, once. */
    void ended(bool stored);
    /**
     * A sheet's save ended with `failure` (none: stored). Stored, the waits are told, then
     * `close` runs (it may take the sheet with it); not stored, `saving` goes off and
     * `failureText` says why (saveFailureText), `changed` runs, then the waits are told.
     */
    void saveEnded(const std::optional<std::string>& failure, bool& saving, QString& failureText,
                   const std::function<void()>& close, const std::function<void()>& changed);

private:
    std::vector<std::function<void(bool)>> mWaiting;
};

/**
 * Hands a sheet's model the window's sheets: it leaves the list it was in and enters
 * `sheets` (none: it enters nothing). Returns whether the list changed.
 */
bool joinSheets(QPointer<OpenSheets>& current, OpenSheets* sheets, QObject& owner, SheetForm& form);

} // namespace vorrata
