#include "ui/kit/FontRegistry.h"

#include "base/Log.h"
#include "ui/kit/Fonts.h"

#include <QDir>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorrata {

const std::vector<FontRegistry::Face>& FontRegistry::faces() {
    static const std::vector<Face> table{
        {Fonts::doto, QStringLiteral("Doto"), 800},
        {Fonts::dsDigital, QStringLiteral("DSEG14 Classic"), 400},
        {Fonts::oxaniumLight, QStringLiteral("Oxanium"), 300},
        {Fonts::oxaniumRegular, QStringLiteral("Oxanium"), 400},
        {Fonts::oxaniumSemiBold, QStringLiteral("Oxanium"), 600},
        {Fonts::oxaniumBold, QStringLiteral("Oxanium"), 700},
        {Fonts::inter, QStringLiteral("Inter"), 400},
        {Fonts::instrumentSerif, QStringLiteral("Instrument Serif"), 400},
        {Fonts::sharpie, QStringLiteral("Permanent Marker"), 400},
        // The system's own monospace (fonts-dejavu-core), not a resource.
        {Fonts::monaco, QStringLiteral("DejaVu Sans Mono"), 400},
    };
    return table;
}

void FontRegistry::registerAll() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        const QDir folder(QStringLiteral(":/fonts"));
        const QStringList files =
            folder.entryList({QStringLiteral("*.ttf")}, QDir::Files);
        if (files.isEmpty()) {
            log("FontRegistry", "no fonts in the resources; the default sans stands in for all");
        }
        for (const QString& file : files) {
            if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0) {
                log("FontRegistry",
                    "font " + file.toStdString() + " did not load; the default sans stands in");
            }
        }
    });
}

FontRegistry::Face FontRegistry::face(std::string_view designName) {
    for (const Face& face : faces()) {
        if (face.designName == designName) {
            return face;
        }
    }
    return {designName, QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), 400};
}

const QStringList& FontRegistry::fallbackFamilies() {
    static const QStringList families{
        QStringLiteral("Noto Color Emoji"),
        // Greek and Cyrillic in each weight the roles use (300, 400, 600, 700, 800), so a
        // name in them reads as light or as heavy as a Latin one beside it.
        QStringLiteral("Open Sans"),
        // Arabic, Hebrew and the symbols the faces before it lack.
        QStringLiteral("DejaVu Sans"),
        QStringLiteral("Noto Sans CJK JP"),
        // The whole block of combining marks, the rarer ones that stack on a letter included.
        QStringLiteral("FreeSans"),
    };
    return families;
}

QFont FontRegistry::font(std::string_view designName, double pixelSize) {
    const Face chosen = face(designName);
    QFont font;
    // Naming the fallbacks, rather than leaving them to the system's choice, draws every
    // script with the same faces on every machine that has the required packages.
    font.setFamilies(QStringList{chosen.family} + fallbackFamilies());
    font.setWeight(static_cast<QFont::Weight>(chosen.weight));
    // A size from outside the views' own constants may be anything; keep the cast defined.
    const double size = std::isfinite(pixelSize) ? std::clamp(pixelSize, 1.0, 4096.0) : 1.0;
    const int pixels = static_cast<int>(std::lround(size));
    font.setPixelSize(pixels);
    font.setWordSpacing(Fonts::wordSpacing(designName, pixels));
    return font;
}

QString FontRegistry::iconFamily() {
    return QStringLiteral("Material Icons");
}

} // namespace vorrata
