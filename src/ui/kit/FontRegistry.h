#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The faces the views draw with, registered from the program's resources, and the map from
 * each design font name to the family and weight that stands in for it: Qt matches fonts by
 * family and weight, not by PostScript name. Registering may run on any thread (Qt's font
 * database locks itself); the rest reads constants.
 */
class FontRegistry final {
public:
    /** One design font name and the installed face that serves it. */
    struct Face {
        std::string_view designName;
        QString family;
        int weight;
    };

    /** The faces of every design name the views use, cover faces and the console included. */
    static const std::vector<Face>& faces();

    /**
     * Registers every font file of the resources once per process; later calls do nothing,
     * except that a call while another thread registers waits until the faces are in. A file
     * that does not load is logged and its names fall back to the default sans. Needs a
     * QGuiApplication.
     */
    static void registerAll();

    /** The face of a design name; the default sans family at 400 for an unknown name. */
    [[nodiscard]] static Face face(std::string_view designName);

    /**
     * The system faces that draw, in this order, what a design face has no glyph for: emoji,
     * Greek and Cyrillic, Arabic, Hebrew and symbols, Chinese, Japanese and Korean, and last
     * the combining marks the others lack. The emoji face comes first so that a symbol with an
     * emoji form is drawn in colour. Each is asked for at the design face's weight and has it,
     * or the nearest it has, among its pinned files (FontConfigFile).
     */
    static const QStringList& fallbackFamilies();

    /**
     * A font of the design name at `pixelSize` (the design's points are the pixel size), with
     * the fallback faces behind it and the face's word spacing.
     */
    [[nodiscard]] static QFont font(std::string_view designName, double pixelSize);

    /** The family of the symbol font the Icon component draws with. */
    [[nodiscard]] static QString iconFamily();
};

} // namespace vorrata
