#pragma once

#include "database/TagColumns.h"

#include <string>

namespace vorrata {

/** One song whose file must be given the tags of its row. */
struct PendingTagWrite {
    std::string id;
    std::string filePath;
    TagColumns columns; // the row as it was read; the file is written from these

    bool operator==(const PendingTagWrite&) const = default;
};

} // namespace vorrata
