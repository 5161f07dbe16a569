// The one owner of a library file: its reads go beside a write on reader connections, the readers
// it hands out read the migrated file, and a file that cannot be opened yet opens at a later use.

#include "database/DatabaseOwner.h"

#include "database/DesktopLibraryReader.h"
#include "database/LibrarySchema.h"
#include "database/SettingsSteps.h"
#include "database/SettingsStore.h"
#include "lib/sqlite/SqliteError.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Long enough for any machine; only a read that waits for the write's end runs into it.
constexpr auto kHang = 30s;

// A write of `key` to `during` held open on a thread of its own until release() is called.
class HeldWrite {
public:
    HeldWrite(LibraryDatabase& database, std::string key, std::string during)
        : mThread([&database, key = std::move(key), during = std::move(during), this] {
              database.write([&](WriteTransaction& tx) {
                  SettingsSteps::storeSetting(tx, key, during);
                  mWriting.set_value();
                  mRelease.get_future().wait();
              });
          }) {
        mWriting.get_future().wait();
    }
    ~HeldWrite() { release(); }

    void release() {
        if (!mReleased) {
            mReleased = true;
            mRelease.set_value();
            mThread.join();
        }
    }

private:
    std::promise<void> mWriting;
    std::promise<void> mRelease;
    bool mReleased = false;
    std::thread mThread;
};

TEST(DatabaseOwner, AReadRunsBesideAHeldWriteAndSeesItOnceCommitted) {
    DatabaseOwner owner(test::newLibraryPath());
    owner.store<SettingsStore>().setSetting("k", "before");

    HeldWrite write(owner.database(), "k", "during");
    auto read =
        std::async(std::launch::async, [&] { return owner.store<SettingsStore>().setting("k"); });
    const bool answeredBeside = read.wait_for(kHang) == std::future_status::ready;
    write.release();
    EXPECT_TRUE(answeredBeside) << "the read waited for the write to end";
    EXPECT_EQ(read.get(), "before");
    EXPECT_EQ(owner.store<SettingsStore>().setting("k"), "during");
}

// More threads than readers: each waits for a free one, and no reader hands a thread an older
// commit than one it saw before.
TEST(DatabaseOwner, ManyThreadsReadingAtOnceShareTheReadersAndNeverGoBackInTime) {
    DatabaseOwner owner(test::newLibraryPath());
    owner.store<SettingsStore>().setSetting("k", "0");
    constexpr int kWrites = 40;
    constexpr int kReaders = 4 * DatabaseOwner::kReaders;
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i) {
            owner.store<SettingsStore>().setSetting("k", std::to_string(i));
        }
    });
    std::vector<std::future<std::vector<int>>> reads;
    for (int r = 0; r < kReaders; ++r) {
        reads.push_back(std::async(std::launch::async, [&] {
            std::vector<int> seen;
            for (int i = 0; i < kWrites; ++i) {
                seen.push_back(std::stoi(owner.store<SettingsStore>().setting("k").value_or("-1")));
            }
            return seen;
        }));
    }
    writer.join();
    for (auto& read : reads) {
        const std::vector<int> seen = read.get();
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GE(seen.front(), 0);
        EXPECT_LE(seen.back(), kWrites);
    }
    EXPECT_EQ(owner.store<SettingsStore>().setting("k"), std::to_string(kWrites));
}

TEST(DatabaseOwner, AFileThatCannotBeOpenedYetIsOpenedAtALaterUse) {
    const std::filesystem::path folder =
        std::filesystem::path(test::newLibraryPath()).parent_path();
    // A plain file where the library's folder belongs.
    std::ofstream(folder / "data") << "not a folder";
    DatabaseOwner owner(folder / "data" / "vorrata.db");
    EXPECT_THROW((void)owner.database(), SqliteError);
    EXPECT_THROW((void)owner.store<SettingsStore>().setting("k"), SqliteError);

    std::filesystem::remove(folder / "data");
    owner.store<SettingsStore>().setSetting("k", "v");
    EXPECT_EQ(owner.store<SettingsStore>().setting("k"), "v");
}

// A reader from the owner reads the file as the owner migrated it, so it meets every table and
// column; on a missing file it makes nothing, as a reader never creates a library.
TEST(DatabaseOwner, ItsReadersReadTheMigratedFileAndNeverMakeOne) {
    const std::string older = test::earlierLibrary(LibrarySchema::kLayout - 1,
                                                   "INSERT INTO settings VALUES ('k', 'v')", true);
    DatabaseOwner owner(older);
    const auto reader = owner.reader();
    EXPECT_EQ(reader->additions().layout, LibrarySchema::kLayout);
    EXPECT_EQ(LibraryDatabase::layoutOnDisk(older), LibrarySchema::kLayout);
    EXPECT_EQ(reader->setting("k"), "v");

    const std::filesystem::path missing = test::newLibraryPath();
    DatabaseOwner nobody(missing);
    EXPECT_THROW((void)nobody.reader(), SqliteError);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Once the library is made, the same owner hands out readers on it.
    nobody.store<SettingsStore>().setSetting("k", "w");
    EXPECT_EQ(nobody.reader()->setting("k"), "w");
}

} // namespace
} // namespace vorrata
