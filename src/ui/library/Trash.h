#pragma once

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
};

/** The desktop's own Trash (the freedesktop.org layout under the data folder). */
class DesktopTrash final : public Trash {
public:
    /** See Trash::moveToTrash. Also throws for a path that has no exact form as a file name. */
    void moveToTrash(const std::string& path) const override;
};

} // namespace vorrata
