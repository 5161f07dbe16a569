/*
 * Checks which file the sidecar reader picks for a song and which contents it refuses, using real
 * files in a temporary folder made for each test.
 */
#include "lyrics/LyricsSidecar.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace vorrata {
namespace {

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the reader runs.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(LyricsSidecar, ReadsTheExactNameFirstThenAnyCaseOfTheExtension) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    const std::string audio = folder + "Song.flac";
    EXPECT_EQ(readLyricsSidecar(audio), std::nullopt);

    writeFile(folder + "Song.LRC", "upper");
    EXPECT_EQ(readLyricsSidecar(audio), "upper");
    // Both spellings now exist side by side, which needs a file system that tells case apart.
    writeFile(folder + "Song.lrc", "exact");
    EXPECT_EQ(readLyricsSidecar(audio), "exact");

    // Another song's sidecar and a different stem case are not this song's.
    writeFile(folder + "song.lrc", "other");
    writeFile(folder + "Other.lrc", "other");
    EXPECT_EQ(readLyricsSidecar(folder + "Other.mp3"), "other");
    EXPECT_EQ(readLyricsSidecar(folder + "Missing.mp3"), std::nullopt);
    // With no extension to replace, the sidecar's is added to the whole name.
    writeFile(folder + "Plain", "");
    writeFile(folder + "Plain.Lrc", "no extension");
    EXPECT_EQ(readLyricsSidecar(folder + "Plain"), "no extension");
}

TEST(LyricsSidecar, BinaryOversizedAndUnreadableFilesReadAsNone) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Row a states its length because its zero byte would otherwise end the literal early. Row b
    // is not valid UTF-8. Rows c and d make the limit inclusive: 1048576 bytes are read, 1048577
    // are not.
    const struct {
        const char* name;
        std::string bytes;
        bool readable;
    } rows[] = {
        {"a", std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10), false},
        {"b", std::string("[00:01.00]caf\xe9"), false},
        {"c", std::string(1024 * 1024 + 1, 'x'), false},
        {"d", std::string(1024 * 1024, 'x'), true},
        {"e", "[00:01.00]café\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(folder + row.name + ".lrc", row.bytes);
        const auto text = readLyricsSidecar(folder + row.name + ".mp3");
        EXPECT_EQ(text.has_value(), row.readable);
        if (text) {
            EXPECT_EQ(*text, row.bytes);
        }
    }
    // A directory can bear the right name too.
    std::filesystem::create_directory(folder + "f.lrc");
    EXPECT_EQ(readLyricsSidecar(folder + "f.mp3"), std::nullopt);
}

} // namespace
} // namespace vorrata
