// Tag writes on a disk that fills up. These cases run only under tests/support/small-disk,
// which puts the test's home on a 6 MB file system of its own; the disk is filled with a plain
// file, as any other program would fill it, and freed by removing that file.

#include "../shell/LibraryModelTestSupport.h"

#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriter.h"
#include "support/SmallDisk.h"
#include "ui/library/TagWriteNotice.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

using test::await;

class SmallDiskTags : public test::LibraryModelTest {
protected:
    void SetUp() override {
        if (!test::SmallDisk::available()) {
            GTEST_SKIP() << "needs the small disk of tests/support/small-disk";
        }
        file = test::song(music, "a", "One", "Ann", "Alb", "2001");
        test::scanInto(music);
        roads = std::make_unique<test::LibraryRoads>(LibraryPaths::databaseFile().string(),
                                                     writer, trash, [] { return int64_t{1}; });
        await(roads->library.reload());
        ASSERT_EQ(roads->library.tracks().size(), 1u);
        id = roads->library.tracks().front().id;
    }
    void TearDown() override { test::SmallDisk::free(filler()); }
    std::filesystem::path filler() const { return home.path() / "filler"; }
    std::string fileTitle() const {
        return AVAudioMetadataReader().read(file).title.value_or("");
    }

    AudioTagWriter writer;
    std::filesystem::path file;
    std::unique_ptr<test::LibraryRoads> roads;
    std::string id;
};

TEST_F(SmallDiskTags, AFileLeftUnwrittenForLackOfRoomIsToldAndWrittenOnceThereIsRoom) {
    TagWriteNotice& notice = *roads->runner.tagWriteNotice();
    // The edit is stored; then another program fills the disk before the file is rewritten.
    const auto failure = await(roads->runner.writeAndReload([&](auto& stores) {
        MetadataEdit edit;
        edit.title = "Retitled";
        edit.artist = "Ann";
        edit.album = "Alb";
        stores.metadata.applyMetadataEdit(id, edit);
        ASSERT_TRUE(test::SmallDisk::fill(filler()));
    }));
    EXPECT_EQ(failure, std::nullopt) << "the edit itself was stored";
    EXPECT_EQ(roads->library.tracks().front().title, "Retitled");
    EXPECT_EQ(fileTitle(), "One");
    ASSERT_TRUE(notice.shown());
    ASSERT_EQ(notice.files().size(), 1);
    EXPECT_EQ(notice.files()[0].toMap()["name"].toString(), "a.flac");
    EXPECT_EQ(notice.files()[0].toMap()["reason"].toString(), "The disk is full.");
    // What the log keeps of it names the file, not the copy the write went through.
    const std::string detail = notice.failures().front().detail;
    EXPECT_NE(detail.find(file.string()), std::string::npos) << detail;
    EXPECT_EQ(detail.find(".vr-"), std::string::npos) << detail;
    for (const auto& entry : std::filesystem::directory_iterator(music)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".vr-"))
            << "the half-written copy is gone: " << entry.path();
    }

    test::SmallDisk::free(filler());
    notice.tryAgain();
    ASSERT_TRUE(test::runUntil([&] { return !notice.retrying(); }));
    EXPECT_FALSE(notice.shown());
    EXPECT_EQ(fileTitle(), "Retitled");
}

} // namespace
} // namespace vorrata
