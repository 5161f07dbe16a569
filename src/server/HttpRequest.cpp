/*
 * Finds a request's header values in one pass over its fields in arrival order, so repeated fields
 * join in the order they were sent.
 */
#include "server/HttpRequest.h"

namespace vorrata {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded, by hand, so the process locale has no say.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> HttpRequest::field(std::string_view name) const {
    std::optional<std::string> joined;
    for (const auto& [fieldName, value] : fields) {
        if (!equalsIgnoringCase(fieldName, name)) {
            continue;
        }
        // An empty value still counts as present: "a" followed by "" gives "a, ".
        if (joined) {
            *joined += ", ";
            *joined += value;
        } else {
            joined = value;
        }
    }
    return joined;
}

} // namespace vorrata
