/*
 * Passes each edit through the same steps: the tags and the entry are converted to standard
 * strings, a TagEntry rule works out the new list, and commit stores and announces it. Listeners
 * get tagsChanged first, then edited, and entryChanged last if the rule also changed the entry.
 */
#include "ui/kit/TagChipEditor.h"

#include "ui/kit/TagEntry.h"

#include <string>
#include <vector>

namespace vorrata {

namespace {

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString& text : list) {
        out.push_back(text.toStdString());
    }
    return out;
}

QStringList fromStd(const std::vector<std::string>& list) {
    QStringList out;
    for (const std::string& text : list) {
        out.push_back(QString::fromStdString(text));
    }
    return out;
}

} // namespace

TagChipEditor::TagChipEditor(QObject* parent) : QObject(parent) {}

// Emits tagsChanged even for an equal list. It leaves edited to commit, so tags assigned by the
// owner do not come back as an edit.
void TagChipEditor::setTags(const QStringList& tags) {
    mTags = tags;
    emit tagsChanged();
}

void TagChipEditor::commit(const QStringList& tags) {
    setTags(tags);
    emit edited(mTags);
}

void TagChipEditor::setEntry(const QString& entry) {
    // Text that is already stored raises no second entryChanged.
    if (entry == mEntry) {
        return;
    }
    mEntry = entry;
    emit entryChanged();
}

void TagChipEditor::editEntry(const QString& text) {
    if (const auto state = TagEntry::entryChanged(toStd(mTags), text.toStdString())) {
        commit(fromStd(state->tags));
        setEntry(QString::fromStdString(state->entry));
    } else {
        setEntry(text);
    }
}

void TagChipEditor::submit() {
    const auto state = TagEntry::submit(toStd(mTags), mEntry.toStdString());
    commit(fromStd(state.tags));
    setEntry(QString::fromStdString(state.entry));
}

bool TagChipEditor::deleteKey() {
    const auto tags = TagEntry::deleteKey(toStd(mTags), mEntry.toStdString());
    if (!tags) {
        return false;
    }
    commit(fromStd(*tags));
    return true;
}

void TagChipEditor::removeAt(int position) {
    // A position outside the list still goes through commit, so edited is emitted with the same
    // tags.
    commit(fromStd(TagEntry::removeAt(toStd(mTags), position)));
}

} // namespace vorrata
