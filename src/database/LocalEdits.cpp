#include "database/LocalEdits.h"

#include "base/SecureRandom.h"
#include "database/EditLogSteps.h"

namespace vorrata {

std::vector<LibraryEdit> stampLocalEdits(std::vector<LibraryEdit::Change> changes, int64_t now) {
    std::vector<LibraryEdit> edits;
    edits.reserve(changes.size());
    int64_t index = 0;
    for (auto& change : changes) {
        LibraryEdit edit;
        edit.id = randomUuid(UuidCase::Lower);
        edit.deviceId = std::string(EditLogSteps::localDeviceId());
        // The merge orders edits by time; the index keeps a batch in its own order even
        // though every edit of it is stamped in the same millisecond.
        edit.at = now + index++;
        edit.change = std::move(change);
        edits.push_back(std::move(edit));
    }
    return edits;
}

} // namespace vorrata
