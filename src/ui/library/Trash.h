#pragma once

#include <stdexcept>
#include <string>

namespace vorrata {

/** Where removed audio files go when the user asks for it. Implementations keep no state. */
class Trash {
public:
    virtual ~Trash() = default;

    /**
     * Moves the file at `path` (the bytes the library stores) to the Trash. Throws
     * std::runtime_error whose what() says why the file stayed. Any worker thread.
     */
    virtual void moveToTrash(const std::string& path) const = 0;

    /**
     * Makes ready the Trash that would take the file at `path`, before anything is removed.
     * Throws TrashUnavailable when there is none to be had; a file that is gone is no reason
     * (moveToTrash refuses it on its own). Any worker thread.
     */
    virtual void prepareFor(const std::string& path) const = 0;
};

/** No Trash can take the file: the reason, which names the folder that could not be made. */
class TrashUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/**
 * The user's Trash in the freedesktop.org layout: the data folder's Trash for files on its
 * drive, the drive's own .Trash/<uid> or .Trash-<uid> for files on another. Folders it makes
 * are private to the user (mode 700); it never falls back to any other place.
 */
class DesktopTrash final : public Trash {
public:
    /** See Trash::moveToTrash. Also throws for a path that has no exact form as a file name. */
    void moveToTrash(const std::string& path) const override;
    void prepareFor(const std::string& path) const override;
};

} // namespace vorrata
