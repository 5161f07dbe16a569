#include "ui/kit/FontConfigFile.h"
#include "ui/kit/FontRegistry.h"
#include "ui/kit/Fonts.h"

#include "support/Process.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <fnmatch.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vorrata {
namespace {

using FontConfigFile::FontSet;

bool isPinnedFile(const std::string& file) {
    for (const FontConfigFile::PinnedFamily& family : FontConfigFile::pinnedFamilies()) {
        for (const std::string& pattern : family.files) {
            if (::fnmatch(pattern.c_str(), file.c_str(), 0) == 0) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            out.push_back(line);
        }
    }
    return out;
}

class FontConfigFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::hasProgram("fc-list"));
        mFolder = std::filesystem::temp_directory_path() /
                  ("vorrata-fonts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string write(FontSet set, const std::string& name) {
        const std::string file = (mFolder / name).string();
        std::ofstream(file) << FontConfigFile::text(set, FontConfigFile::presentFamilies(),
                                                    "/etc/fonts/fonts.conf");
        return file;
    }

    static test::ProcessResult fc(const std::string& config, std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"env", "FONTCONFIG_FILE=" + config});
        return test::runProcess(argv);
    }

    std::filesystem::path mFolder;
};

// Every face fontconfig offers a picture is one the program named: a machine with more fonts
// installed (a light or condensed weight of a fallback family, another CJK face) draws the same.
TEST_F(FontConfigFileTest, PinnedOnlyOffersNothingButThePinnedFiles) {
    const std::string config = write(FontSet::pinnedOnly, "pinned.conf");
    const test::ProcessResult listed = fc(config, {"fc-list", "--format", "%{file}\n"});
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    const std::vector<std::string> files = lines(listed.output);
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files) {
        EXPECT_TRUE(isPinnedFile(file)) << file;
    }
    std::set<std::string> families;
    for (const std::string& family :
         lines(fc(config, {"fc-list", "--format", "%{family[0]}\n"}).output)) {
        families.insert(family);
    }
    for (const FontConfigFile::PinnedFamily& family : FontConfigFile::presentFamilies()) {
        EXPECT_TRUE(families.count(family.family)) << family.family;
    }
    // A light request finds the family's book face, not a lighter one from another package.
    EXPECT_EQ(fc(config, {"fc-match", "--format", "%{file}", "DejaVu Sans:weight=50"}).output,
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(fc(config, {"fc-match", "--format", "%{family[0]}", "sans\\-serif"}).output,
              "DejaVu Sans");
}

// The program's own set keeps every other system face for the scripts its faces lack, but a
// pinned family is only its pinned files.
TEST_F(FontConfigFileTest, SystemAndPinnedKeepsOtherFamiliesAndPinsTheFallbacks) {
    const std::string config = write(FontSet::systemAndPinned, "system.conf");
    for (const FontConfigFile::PinnedFamily& family : FontConfigFile::presentFamilies()) {
        SCOPED_TRACE(family.family);
        const test::ProcessResult listed =
            fc(config, {"fc-list", "--format", "%{file}\n", family.family});
        ASSERT_EQ(listed.exitCode, 0) << listed.output;
        for (const std::string& file : lines(listed.output)) {
            EXPECT_TRUE(isPinnedFile(file)) << file;
        }
    }
    EXPECT_EQ(fc(config, {"fc-match", "--format", "%{file}", "DejaVu Sans:weight=50"}).output,
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // What the machine has beyond the pinned families is still there.
    const std::vector<std::string> everything =
        lines(test::runProcess({"env", "FONTCONFIG_FILE=/etc/fonts/fonts.conf", "fc-list",
                                "--format", "%{file}\n"})
                  .output);
    std::set<std::string> kept;
    for (const std::string& file : lines(fc(config, {"fc-list", "--format", "%{file}\n"}).output)) {
        kept.insert(file);
    }
    for (const std::string& file : everything) {
        if (!isPinnedFile(file) && file.rfind("/usr/share/fonts/", 0) == 0) {
            bool pinnedFamily = false;
            for (const std::string& family : lines(fc("/etc/fonts/fonts.conf",
                                                      {"fc-query", "--format", "%{family}\n",
                                                       file})
                                                       .output)) {
                for (const FontConfigFile::PinnedFamily& pinned : FontConfigFile::pinnedFamilies()) {
                    pinnedFamily |= family.find(pinned.family) != std::string::npos;
                }
            }
            if (!pinnedFamily) {
                EXPECT_TRUE(kept.count(file)) << file;
            }
        }
    }
}

TEST(FontConfigFileText, NamesAreEscapedAndAMissingFamilyIsNeitherPinnedNorHidden) {
    const std::string text = FontConfigFile::text(
        FontSet::systemAndPinned, {{"A & <B>", {"/fonts/a&b.ttf"}}}, "/etc/\"x\".conf");
    EXPECT_NE(text.find("<string>A &amp; &lt;B&gt;</string>"), std::string::npos) << text;
    EXPECT_NE(text.find("<string>/fonts/a&amp;b.ttf</string>"), std::string::npos) << text;
    EXPECT_NE(text.find("/etc/&quot;x&quot;.conf"), std::string::npos) << text;
    const std::string none = FontConfigFile::text(FontSet::systemAndPinned, {}, "/etc/f.conf");
    EXPECT_EQ(none.find("<pattern>"), std::string::npos) << none;
}

// This process draws with the pinned set (the tests' main installs it), as pictures compared
// with stored ones do: each script of the many-scripts library comes from its named face, at
// the weight of the design face it stands in for, so a Greek, Cyrillic or Japanese name reads
// as light or as heavy as a Latin one in the same role. A family without that weight (the CJK
// faces have no 600 or 800, DejaVu Sans no light) gives its nearest.
TEST(FontFallback, EveryScriptIsDrawnByItsPinnedFaceAtTheRolesWeight) {
    // The weight the face's file declares (OS/2 usWeightClass): QRawFont::weight() says the
    // weight that was asked for.
    auto weightClass = [](const QRawFont& raw) {
        const QByteArray os2 = raw.fontTable("OS/2");
        return os2.size() < 6 ? 0
                              : (static_cast<unsigned char>(os2[4]) << 8) |
                                    static_cast<unsigned char>(os2[5]);
    };
    FontRegistry::registerAll();
    static const struct {
        const char* text;
        const char* family;
        std::map<int, int> weights; // the design face's weight to the fallback's
    } rows[] = {
        {"Θάλασσα", "Open Sans", {{300, 300}, {400, 400}, {600, 600}, {700, 700}, {800, 800}}},
        {"Тёмная ночь", "Open Sans", {{300, 300}, {400, 400}, {600, 600}, {700, 700}, {800, 800}}},
        {"夜明けの街", "Noto Sans CJK JP",
         {{300, 300}, {400, 400}, {600, 700}, {700, 700}, {800, 700}}},
        {"별빛 아래", "Noto Sans CJK JP",
         {{300, 300}, {400, 400}, {600, 700}, {700, 700}, {800, 700}}},
        {"يا ليل", "DejaVu Sans", {{300, 400}, {400, 400}, {600, 700}, {700, 700}, {800, 700}}},
        {"🌸", "Noto Color Emoji", {}},
    };
    for (const std::string_view face :
         {Fonts::oxaniumLight, Fonts::oxaniumRegular, Fonts::oxaniumSemiBold, Fonts::oxaniumBold,
          Fonts::doto, Fonts::dsDigital}) {
        const QFont font = FontRegistry::font(face, 14);
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.text) + " in " + std::string(face));
            QTextLayout layout(QString::fromUtf8(row.text), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            ASSERT_FALSE(runs.isEmpty());
            bool found = false;
            for (const QGlyphRun& run : runs) {
                const QRawFont raw = run.rawFont();
                if (raw.familyName() != QLatin1String(row.family)) {
                    continue;
                }
                found = true;
                if (const auto weight = row.weights.find(font.weight());
                    weight != row.weights.end()) {
                    EXPECT_EQ(weightClass(raw), weight->second) << raw.styleName().toStdString();
                }
            }
            EXPECT_TRUE(found) << runs.front().rawFont().familyName().toStdString();
        }
    }
}

} // namespace
} // namespace vorrata
