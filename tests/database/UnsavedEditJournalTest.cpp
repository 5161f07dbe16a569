/*
 * Checks the file that keeps edits the library has not saved yet: what is kept comes back in
 * order, an empty list removes the file, and unreadable content is moved aside. It also checks the
 * disk space reserved beside the library. The tests look at the files directly as well as through
 * the journal.
 */
#include "database/UnsavedEditJournal.h"

#include "database/LocalEdits.h"

#include "LibraryTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorrata {
namespace {

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes the file holds on the disk, not its length.
std::uintmax_t heldBytes(const std::filesystem::path& path) {
    // st_blocks counts units of 512 bytes. A sparse file can report a large length while holding
    // few blocks, so length alone would not prove that space is reserved. A missing file counts as
    // 0.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_blocks) * 512 : 0;
}

TEST(UnsavedEditJournal, KeepsEveryKindOfEditInOrderUntilItIsEmptied) {
    const std::filesystem::path library = test::newLibraryPath();
    // The first and last edits set the same favorite to opposite values, so losing the order would
    // change the outcome. The playlist name holds two-byte and four-byte UTF-8 characters.
    const std::vector<LibraryEdit> edits =
        stampLocalEdits({{LibraryEdit::Favorite{"song-1", true}},
                         {LibraryEdit::CreatePlaylist{"list-1", "Nächte \xF0\x9F\x8C\x99"}},
                         {LibraryEdit::ReorderPlaylist{"list-1", {"song-2", "song-1"}}},
                         {LibraryEdit::Favorite{"song-1", false}}},
                        1700000000000);
    UnsavedEditJournal journal(library);
    EXPECT_TRUE(journal.load().empty()) << "no journal yet";

    ASSERT_TRUE(journal.keep(edits));
    EXPECT_EQ(UnsavedEditJournal(library).load(), edits) << "read back by the next start";
    EXPECT_EQ(std::filesystem::status(journal.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A few hundred bytes an edit: the batch form the phones send.
    EXPECT_LT(std::filesystem::file_size(journal.path()), 200 * edits.size());

    // Each keep replaces the journal's whole content: after four edits, keeping one leaves one.
    ASSERT_TRUE(journal.keep({edits.back()}));
    EXPECT_EQ(journal.load(), std::vector<LibraryEdit>{edits.back()});
    ASSERT_TRUE(journal.keep({}));
    EXPECT_FALSE(std::filesystem::exists(journal.path()));
    EXPECT_TRUE(journal.load().empty());
}

TEST(UnsavedEditJournal, HoldsItsReserveBesideTheLibraryOnlyOnceTheFolderIsThere) {
    const std::filesystem::path folder = test::makeTemporaryFolder("journal") / "not-yet";
    UnsavedEditJournal journal(folder / "vorrata.db");
    journal.reserve();
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the library's folder is made by the library";

    std::filesystem::create_directory(folder);
    // The earlier call did nothing for lack of a folder, and must not stop this one from working.
    journal.reserve();
    EXPECT_GE(heldBytes(journal.reservePath()), UnsavedEditJournal::kReserveBytes);
    EXPECT_EQ(journal.reservePath().parent_path(), folder);
}

TEST(UnsavedEditJournal, AJournalThatCannotBeReadIsSetAsideNotOverwritten) {
    const std::filesystem::path library = test::newLibraryPath();
    UnsavedEditJournal journal(library);
    // Three kinds of damage: JSON cut short, text that is no JSON, and valid JSON whose entry is
    // not a usable edit.
    for (const std::string broken : {"{\"edits\": [", "not json", "{\"edits\": [{\"id\": 1}]}"}) {
        SCOPED_TRACE(broken);
        std::ofstream(journal.path(), std::ios::binary) << broken;
        EXPECT_TRUE(journal.load().empty());
        EXPECT_FALSE(std::filesystem::exists(journal.path()));
        std::filesystem::path aside = journal.path();
        // For a path, += extends the file name itself, where /= would add a folder level. Every
        // round uses the same name, so a newer unreadable journal replaces the one set aside
        // before.
        aside += ".unreadable";
        EXPECT_EQ(contentOf(aside), broken);
    }
}

} // namespace
} // namespace vorrata
