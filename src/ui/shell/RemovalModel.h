#pragma once

#include "ui/library/MetadataRunner.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vorrata {

/** A song, album or artist the user asked to remove from the library. */
struct RemoveTarget {
    enum class Kind { Song, Album, Artist };
    Kind kind = Kind::Song;
    std::string id;
    std::string name;      // the song's title, or the album's or artist's name
    int64_t songCount = 0; // 0 for a song

    friend bool operator==(const RemoveTarget&, const RemoveTarget&) = default;

    /** "song-", "album-" or "artist-" followed by the id: what a dialog is keyed by. */
    [[nodiscard]] std::string key() const;
    [[nodiscard]] static const char* kindName(Kind kind) noexcept;

    /** Whether the target counts as one file: a song, or exactly one song. */
    [[nodiscard]] bool isOneFile() const noexcept;
    /** The confirmation's question, the name between typographic quotes, the count in plain digits.
     */
    [[nodiscard]] std::string message() const;
    /** "Keep File" or "Keep Files". */
    [[nodiscard]] std::string keepText() const;
    /** "Move File to Trash" or "Move Files to Trash". */
    [[nodiscard]] std::string trashText() const;
};

/**
 * The window's pending removal request. A screen sets it; the window shows the confirmation
 * while it holds a target and runs the removal the user answers with. Main thread only.
 */
class RemovalModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasPending READ hasPending NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingKind READ pendingKind NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingKey READ pendingKey NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingId READ pendingId NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingName READ pendingName NOTIFY pendingChanged)
    Q_PROPERTY(int pendingSongCount READ pendingSongCount NOTIFY pendingChanged)
    Q_PROPERTY(QString pendingMessage READ pendingMessage NOTIFY pendingChanged)
    Q_PROPERTY(QString keepText READ keepText NOTIFY pendingChanged)
    Q_PROPERTY(QString trashText READ trashText NOTIFY pendingChanged)
    /** Why the last removal to the Trash removed nothing; empty once read or when none did. */
    Q_PROPERTY(QString trashProblem READ trashProblem NOTIFY trashProblemChanged)

public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<RemoveTarget>& pending() const noexcept { return mPending; }
    /** Notifies only when the value differs from the pending one. */
    void setPending(std::optional<RemoveTarget> target);

    [[nodiscard]] bool hasPending() const noexcept { return mPending.has_value(); }
    [[nodiscard]] QString pendingKind() const;
    [[nodiscard]] QString pendingKey() const;
    [[nodiscard]] QString pendingId() const;
    [[nodiscard]] QString pendingName() const;
    [[nodiscard]] int pendingSongCount() const;
    /** The pending target's texts; empty while nothing is pending. */
    [[nodiscard]] QString pendingMessage() const;
    [[nodiscard]] QString keepText() const;
    [[nodiscard]] QString trashText() const;

    Q_INVOKABLE void requestSong(const QString& id, const QString& title);
    Q_INVOKABLE void requestAlbum(const QString& id, const QString& name, int songCount);
    Q_INVOKABLE void requestArtist(const QString& id, const QString& name, int songCount);

    /** The dialog's cancel, or its dismissal: the request goes, nothing is removed. */
    Q_INVOKABLE void cancel();
    /**
     * The dialog's answer: the request goes first, then `onRemove` gets the step of the
     * target's kind. Nothing pending: nothing happens.
     */
    Q_INVOKABLE void remove(bool moveToTrash);

    [[nodiscard]] QString trashProblem() const { return mTrashProblem; }
    /** The runner's word that no Trash took a removal's files: the window shows it. */
    void setTrashProblem(const QString& message);
    /** The person has read it. */
    Q_INVOKABLE void dismissTrashProblem();

    /** The library step that removes `target`, moving its files to the Trash or keeping them. */
    [[nodiscard]] static MetadataRunner::RemovalStep stepFor(const RemoveTarget& target,
                                                           bool moveToTrash);

    /** Runs a removal step (the library model's removeFromLibrary). */
    std::function<void(MetadataRunner::RemovalStep)> onRemove;

signals:
    void pendingChanged();
    void trashProblemChanged();

private:
    std::optional<RemoveTarget> mPending;
    QString mTrashProblem;
};

} // namespace vorrata
