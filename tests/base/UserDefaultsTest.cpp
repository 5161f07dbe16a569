/*
 * Stores string lists under keys in one JSON file, then reads them back through a second object to
 * prove they reached the disk. The other tests overwrite the file directly: contents without a
 * usable list read as empty, and an object that has read the file once does not look again. Each
 * test starts from a path whose folder has just been removed.
 */
#include "base/UserDefaults.h"

#include "base/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// The path lies two folders below a removed one, so a store given it has to make the folders
// itself. HOME must be set, as a path cannot be built from a null pointer.
std::filesystem::path freshFile() {
    const auto folder = std::filesystem::path(std::getenv("HOME")) / "defaults-test";
    std::filesystem::remove_all(folder);
    return folder / "sub" / "defaults.json";
}

TEST(UserDefaults, KeysShareOneFileAndRoundTripOddIds) {
    const auto file = freshFile();
    const std::vector<std::string> ids{"a,b", "quote\"d", "line\nbreak", "caf\u00e9 \U0001F600",
                                       "",    "\\"};
    {
        // This object ends with the block, so the later one can know only what the file holds.
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.stringArray("sidebarPlaylistOrder").empty());
        defaults.setStringArray("sidebarPlaylistOrder", ids);
        defaults.setStringArray("sidebarDeviceOrder", {"d1"});
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode carries beside the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    UserDefaults again(file);
    EXPECT_EQ(again.stringArray("sidebarPlaylistOrder"), ids);
    EXPECT_EQ(again.stringArray("sidebarDeviceOrder"), (std::vector<std::string>{"d1"}));
}

TEST(UserDefaults, UnreadableValuesReadAsEmpty) {
    const auto file = freshFile();
    std::filesystem::create_directories(file.parent_path());
    const struct {
        const char* content;
        const char* key;
    } cases[] = {
        {"", "k"},
        {"not json", "k"},
        {"[\"a\"]", "k"},
        {"{\"k\": \"a\"}", "k"},
        {"{\"k\": [\"a\", 1]}", "k"},
        {"{\"k\": [[\"a\"]]}", "k"},
        {"{\"k\": null}", "k"},
        {"{\"other\": [\"a\"]}", "k"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.content);
        writeFileAtomically(file, row.content);
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.stringArray(row.key).empty());
        // A set over a bad file starts a fresh object rather than failing.
        defaults.setStringArray("k", {"x"});
        // A new object is used here because the one that did the set could answer from memory.
        EXPECT_EQ(UserDefaults(file).stringArray("k"), (std::vector<std::string>{"x"}));
    }
}

TEST(UserDefaults, ReadsTheFileOnceOnly) {
    const auto file = freshFile();
    UserDefaults defaults(file);
    defaults.setStringArray("a", {"1"});
    // This changes one key and adds another behind the object's back; neither may show in it.
    writeFileAtomically(file, "{\"a\": [\"changed elsewhere\"], \"b\": [\"2\"]}");
    EXPECT_EQ(defaults.stringArray("a"), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(defaults.stringArray("b").empty());
}

} // namespace
} // namespace vorrata
