#pragma once

#include "database/WishlistItem.h"

#include <optional>

namespace vorrata {

/** How adding a song to the account's wishlist ended. A plain value. */
struct WishlistAddOutcome {
    enum class Kind {
        /** Stored; `item` is the stored row. */
        Added,
        /** No account is signed in. */
        SignedOut,
        Failed,
    };
    Kind kind = Kind::Failed;
    /** Present for Added. */
    std::optional<WishlistItem> item;

    bool operator==(const WishlistAddOutcome&) const = default;
};

} // namespace vorrata
