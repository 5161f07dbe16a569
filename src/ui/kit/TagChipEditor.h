#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * The state behind a tag chip field: the tags and the entry being typed, changed only by the
 * kit's entry rules (a comma commits what is before it, Return commits the entry, Delete on
 * an empty entry takes the last tag, a chip's button removes it). Each rule assigns the tags
 * once and reports them in edited; setting the tags from outside reports nothing. Main thread
 * only.
 */
class TagChipEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList tags READ tags WRITE setTags NOTIFY tagsChanged FINAL)
    Q_PROPERTY(QString entry READ entry NOTIFY entryChanged FINAL)

public:
    explicit TagChipEditor(QObject* parent = nullptr);

    [[nodiscard]] QStringList tags() const { return mTags; }
    void setTags(const QStringList& tags);
    [[nodiscard]] QString entry() const { return mEntry; }

    /** The entry's text became `text` (typing or pasting). */
    Q_INVOKABLE void editEntry(const QString& text);
    /** Return. */
    Q_INVOKABLE void submit();
    /** The Delete key; true when it took the last tag (the text field must not see it). */
    Q_INVOKABLE bool deleteKey();
    /** A chip's remove button. */
    Q_INVOKABLE void removeAt(int position);

signals:
    void tagsChanged();
    void entryChanged();
    /**
     * A rule changed the tags to `tags`: what the field writes back to its caller. A value of
     * its own, never a live view of this object's list, so the caller's copy changes only here.
     */
    void edited(const QStringList& tags);

private:
    void setEntry(const QString& entry);
    void commit(const QStringList& tags);

    QStringList mTags;
    QString mEntry;
};

} // namespace vorrata
