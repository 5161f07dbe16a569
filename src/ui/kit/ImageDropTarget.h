#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

namespace vorrata {

/**
 * What an ImageDropArea hands its drags to: a picture tile's model. `acceptsDrops` false
 * refuses every drag (a tile that takes none at the moment).
 */
class ImageDropTarget {
public:
    virtual ~ImageDropTarget() = default;
    [[nodiscard]] virtual bool acceptsDrops() const { return true; }
    /**
     * Whether the drop is taken: a local file goes to `acceptFile`, picture data to
     * `acceptBytes`, anything else is refused; the picture's bytes follow later.
     */
    bool takeDrop(const QMimeData& mime);
    /** Reads the file through the intake; a usable picture becomes the tile's. */
    virtual void acceptFile(const QString& path) = 0;
    /** Normalises the bytes through the intake; a usable picture becomes the tile's. */
    virtual void acceptBytes(QByteArray bytes) = 0;
    virtual void setDropTargeted(bool targeted) = 0;
};

} // namespace vorrata
