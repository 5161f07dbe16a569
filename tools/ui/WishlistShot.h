#pragma once

#include <QQuickWindow>

#include <string>

namespace vorrata {
class WishlistOutlets;
}

namespace vorrata::shot {

/** How the wishlist route is staged before its picture. */
struct WishlistShotOptions {
    std::string query;   // typed into the field
    bool submit = false; // Return pressed after typing
    bool oldest = false; // the sort flipped to oldest first
    int hoverRow = -1;   // the pointer over this row of the list
    int addRow = -1;     // this result row's Add pressed, and its end awaited
    int previewRow = -1; // this row's preview started (a still clip, 40 % played)
};

/** Gives `outlets` previews that never sound and stand 40 % into their clip, for --preview-row. */
void installStillPreviews(WishlistOutlets& outlets);

/**
 * Takes one of the route's flags (--query, --submit yes, --sort oldest|newest, --hover-row N,
 * --add-row N, --preview-row N)
 * into `options`. False when the flag is not the route's; `problem` is set for a bad value.
 */
bool parseWishlistFlag(const std::string& flag, const std::string& value,
                       WishlistShotOptions& options, std::string& problem);

/** Stages the shown wishlist screen; false (with a message) when it is not there. */
bool stageWishlist(QQuickWindow& window, const WishlistShotOptions& options);

} // namespace vorrata::shot
