#pragma once

#include <string>
#include <vector>

class QQuickWindow;

namespace vorrata {
class Application;
}

namespace vorrata::shot {

/** The link cards' part of a shot: a share card opened, then clicks and typing in order. */
struct ShareShotOptions {
    /** "track:ID", "album:ID" or "artist:ID"; empty for none. */
    std::string share;
    struct Step {
        enum class Kind { Press, Type } kind;
        std::string value;
    };
    std::vector<Step> steps;
    /** The card's stage to wait for before the grab; empty for none. */
    std::string until;

    [[nodiscard]] bool empty() const { return share.empty() && steps.empty() && until.empty(); }
};

/**
 * Takes `--share`, `--press LABEL`, `--type TEXT` and `--until STAGE`; false when `flag` is not
 * one of them. A bad value sets `problem`.
 */
bool takeShareOption(const std::string& flag, const std::string& value, ShareShotOptions& options,
                     std::string& problem);

/** The usage lines of those options. */
extern const char* const kShareShotUsage;

/**
 * Opens the share card when asked, then presses the card's controls whose text is LABEL and
 * types into its search field (Return ends the typing), and waits for the stage. The stages
 * are the add-link card's (loading, ready, inLibrary, adding, added, signedOut, failed,
 * addFailed) and the share card's (generating, preview, failed, searching, results,
 * copied, menu). False, with a message, when a step cannot be done.
 */
bool playShareShot(const ShareShotOptions& options, Application& application,
                   QQuickWindow& window);

} // namespace vorrata::shot
