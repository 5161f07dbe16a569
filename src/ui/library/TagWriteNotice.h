#pragma once

#include "media/TagWriteQueue.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vorrata {

/**
 * What the window tells when files could not take the tags an edit gave them: once per
 * attempt the person made (a save, or Try Again) that left files unwritten, which files and
 * why. The edits stay in the library and the files stay waiting; a later attempt that writes
 * them all takes the notice away. An attempt the program makes on its own (at start, after a
 * scan) tells a file that failed once while the program runs: it shows the notice only for a
 * file not told before, and otherwise only takes written files off it. Main thread only.
 */
class TagWriteNotice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The metadata runner makes the one notice.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
    Q_PROPERTY(QString title READ title NOTIFY changed FINAL)
    Q_PROPERTY(QString message READ message NOTIFY changed FINAL)
    /** The files named, at most kListed: each a map of `name`, `folder` and `reason`. */
    Q_PROPERTY(QVariantList files READ files NOTIFY changed FINAL)
    /** "and 3 more files" when more failed than are listed; empty otherwise. */
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed FINAL)
    /** Try Again was pressed and its attempt has not ended. */
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed FINAL)
    /** How many presses of Try Again left files unwritten since the notice came ("Tried again
     *  2 times, without success."); empty before the first. */
    Q_PROPERTY(QString retryNote READ retryNote NOTIFY changed FINAL)

public:
    static constexpr int kListed = 5;

    explicit TagWriteNotice(QObject* parent = nullptr);

    [[nodiscard]] bool shown() const noexcept { return mShown; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QVariantList files() const;
    [[nodiscard]] QString moreText() const;
    [[nodiscard]] bool retrying() const noexcept { return mRetrying; }
    [[nodiscard]] QString retryNote() const;
    [[nodiscard]] const std::vector<TagWriteFailure>& failures() const noexcept {
        return mFailures;
    }

    /** Why one file kept its tags, as a line of the notice: "the file is read-only". */
    [[nodiscard]] static QString reasonText(const TagWriteFailure& failure);

    /**
     * An attempt ended: files left unwritten show the notice (again, when it was put away);
     * none left takes it away. A request handed to a run going on changes nothing: that run's
     * own end tells. Of an attempt nobody asked for (report.asked false), only a file not told
     * before shows the notice; the files it left for later stay on it as they were.
     * The end of Try Again's attempt that left files unwritten counts one more try; the end of
     * a save starts the count again, and an attempt nobody asked for leaves it.
     */
    void attemptEnded(const TagWriteReport& report);

    /** Runs the pending tag writes again; set by the runner. */
    std::function<void()> onTryAgain;

    Q_INVOKABLE void tryAgain();
    /** OK: the notice goes; the files still wait and are tried at the next attempt. */
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    std::vector<TagWriteFailure> mFailures;
    std::set<std::string> mTold; // songs whose failure the window has told while it runs
    bool mShown = false;
    bool mRetrying = false;
    int mFailedTries = 0;
};

} // namespace vorrata
