#include "ui/kit/FontConfigFile.h"

#include "base/AtomicFile.h"
#include "base/Log.h"

#include <glob.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vorrata::FontConfigFile {

namespace {

constexpr std::string_view kSystemFonts = "/usr/share/fonts";

std::string escaped(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (const char c : raw) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::vector<std::string> existing(const std::string& pattern) {
    std::vector<std::string> found;
    glob_t matches{};
    if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            found.emplace_back(matches.gl_pathv[i]);
        }
    }
    ::globfree(&matches);
    return found;
}

// Fonts are chosen by pattern, not by file-name glob: fontconfig applies globs to the folders
// it walks as well, and a rejected pattern is taken back only by an accepted pattern.
void appendSelection(std::string& out, const std::vector<PinnedFamily>& present, FontSet set) {
    out += "  <selectfont>\n    <acceptfont>\n";
    for (const PinnedFamily& family : present) {
        for (const std::string& file : family.files) {
            out += "      <pattern><patelt name=\"file\"><string>" + escaped(file) +
                   "</string></patelt></pattern>\n";
        }
    }
    out += "    </acceptfont>\n    <rejectfont>\n";
    if (set == FontSet::pinnedOnly) {
        out += "      <pattern></pattern>\n"; // every other face
    } else {
        // Only the other files of a pinned family go; every other family stays for the
        // scripts our faces have no glyph for.
        for (const PinnedFamily& family : present) {
            out += "      <pattern><patelt name=\"family\"><string>" + escaped(family.family) +
                   "</string></patelt></pattern>\n";
        }
    }
    out += "    </rejectfont>\n  </selectfont>\n";
}

// How fontconfig's own defaults draw a glyph (grey antialiasing, slight hinting, bitmap faces
// scaled, bold and oblique made where a face has none), from the files it ships rather than the
// machine's choice of them, so that no local setting changes a pixel.
constexpr std::string_view kRenderingRules[] = {
    "10-hinting-slight.conf", "10-scale-bitmap-fonts.conf", "10-yes-antialias.conf",
    "11-lcdfilter-default.conf", "90-synthetic.conf"};
constexpr std::string_view kAvailableRules = "/usr/share/fontconfig/conf.avail/";

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

const std::vector<PinnedFamily>& pinnedFamilies() {
    static const std::vector<PinnedFamily> families{
        {"Noto Color Emoji", {"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"}},
        {"DejaVu Sans",
         {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}},
        {"Open Sans",
         {"/usr/share/fonts/truetype/open-sans/OpenSans-Light.ttf",
          "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
          "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf",
          "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",
          "/usr/share/fonts/truetype/open-sans/OpenSans-ExtraBold.ttf"}},
        // The light face for the body face's light weight; the other weights would be chosen
        // for none of the roles.
        {"Noto Sans CJK JP",
         {"/usr/share/fonts/opentype/noto/NotoSansCJK-Light.ttc",
          "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
          "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc"}},
        {"FreeSans",
         {"/usr/share/fonts/truetype/freefont/FreeSans.ttf",
          "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf"}},
        {"DejaVu Sans Mono",
         {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"}},
        {"DSEG14 Classic", {"/usr/share/fonts/truetype/dseg/DSEG14Classic-*.ttf"}},
        {"Material Icons",
         {"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"}},
    };
    return families;
}

std::string text(FontSet set, const std::vector<PinnedFamily>& present,
                 std::string_view systemConfig) {
    std::string out =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        "<fontconfig>\n";
    if (set == FontSet::systemAndPinned) {
        out += "  <include ignore_missing=\"yes\">" + escaped(systemConfig) + "</include>\n";
        appendSelection(out, present, set);
    } else {
        out += "  <dir>" + std::string(kSystemFonts) + "</dir>\n";
        // The system's caches of those folders, written when the packages were installed,
        // then a private one: scanning the CJK collections afresh costs every start.
        out += "  <cachedir>/var/cache/fontconfig</cachedir>\n";
        out += "  <cachedir prefix=\"xdg\">fontconfig</cachedir>\n";
        appendSelection(out, present, set);
        for (const std::string_view rule : kRenderingRules) {
            out += "  <include ignore_missing=\"yes\">" + std::string(kAvailableRules) +
                   std::string(rule) + "</include>\n";
        }
        // The generic names a face may ask for, answered from the pinned faces alone.
        out += "  <alias binding=\"same\"><family>sans-serif</family>"
               "<prefer><family>DejaVu Sans</family></prefer></alias>\n";
        out += "  <alias binding=\"same\"><family>serif</family>"
               "<prefer><family>DejaVu Sans</family></prefer></alias>\n";
        out += "  <alias binding=\"same\"><family>monospace</family>"
               "<prefer><family>DejaVu Sans Mono</family></prefer></alias>\n";
    }
    out += "</fontconfig>\n";
    return out;
}

std::vector<PinnedFamily> presentFamilies() {
    std::vector<PinnedFamily> present;
    for (const PinnedFamily& family : pinnedFamilies()) {
        PinnedFamily found{family.family, {}};
        for (const std::string& pattern : family.files) {
            for (std::string& file : existing(pattern)) {
                found.files.push_back(std::move(file));
            }
        }
        if (!found.files.empty()) {
            present.push_back(std::move(found));
        }
    }
    return present;
}

std::filesystem::path defaultFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return std::filesystem::path(runtime) / "vorrata";
    }
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
        return std::filesystem::path(cache) / "Vorrata";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".cache" / "Vorrata";
}

std::filesystem::path use(FontSet set, const std::filesystem::path& folder) {
    const char* current = std::getenv("FONTCONFIG_FILE");
    const std::string system = current && *current ? current : "/etc/fonts/fonts.conf";
    const std::string content = text(set, presentFamilies(), system);
    // Named by its content: programs of one user that start side by side, each with its own
    // set or system file, never write over a file another one is reading.
    char name[40];
    std::snprintf(name, sizeof name, "fonts-%016llx.conf",
                  static_cast<unsigned long long>(fnv1a(content)));
    const std::filesystem::path file = folder / name;
    try {
        if (std::filesystem::create_directories(folder)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
        AtomicFileWriter writer(file);
        writer.write(content);
        writer.commit();
    } catch (const std::exception& error) {
        log("FontConfigFile", "cannot write " + file.string() + ": " + error.what() +
                                  "; the system's fonts stand");
        return {};
    }
    ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
    return file;
}

} // namespace vorrata::FontConfigFile
