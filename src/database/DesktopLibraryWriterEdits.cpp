// The edit log. One write transaction per edit holds the whole road: the schema upkeep, the
// merge context read from the log and the library, the decision, the change and the log row,
// so an edit's effect and its record commit together or not at all. The log row is what makes
// the merge repeatable: a second arrival of an edit is a duplicate, and the newest row of a
// conflict key is what a later edit must beat.

#include "database/DesktopLibraryWriter.h"

#include "base/Log.h"
#include "database/EditLogSteps.h"

#include <exception>

namespace vorrata {

using Decision = LibraryEditMerge::Decision;

void DesktopLibraryWriter::prepareEditLog() {
    write([](WriteTransaction& tx) { EditLogSteps::ensureEditLogSchema(tx); });
}

std::map<std::string, Decision>
DesktopLibraryWriter::applyEdits(const std::vector<LibraryEdit>& edits, int64_t appliedAt) {
    std::map<std::string, Decision> result;
    for (const auto& edit : edits) {
        try {
            Decision decision = write([&](WriteTransaction& tx) {
                EditLogSteps::ensureEditLogSchema(tx);
                return EditLogSteps::decideAndApply(edit, tx, appliedAt, std::nullopt);
            });
            result[edit.id] = decision;
        } catch (const std::exception& error) {
            log("DesktopLibraryWriter",
                "applying edit " + edit.id +
                    " failed, leaving it and the rest for another try: " + error.what());
            break;
        }
    }
    return result;
}

Decision DesktopLibraryWriter::applyEdit(const LibraryEdit& edit, int64_t appliedAt,
                                         std::optional<int64_t> relaySeq) {
    return write([&](WriteTransaction& tx) {
        EditLogSteps::ensureEditLogSchema(tx);
        return EditLogSteps::decideAndApply(edit, tx, appliedAt, relaySeq);
    });
}

} // namespace vorrata
