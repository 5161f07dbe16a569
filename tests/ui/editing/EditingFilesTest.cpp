#include "../shell/LibraryModelTestSupport.h"

#include "base/Log.h"
#include "lib/openssl/Digest.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "media/AudioTagWriter.h"
#include "support/LockedFile.h"
#include "support/Process.h"
#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/editing/BulkTrackInfoDialogModel.h"
#include "ui/editing/TrackInfoDialogModel.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace vorrata {
namespace {

using test::await;

// Prints "album|year|genre|albumartist|title|md5 of the front cover" of each file, as mutagen
// reads it.
const char* kMutagenScript = R"py(
import hashlib, sys
import mutagen
from mutagen.mp4 import MP4
from mutagen.flac import FLAC
for path in sys.argv[1:]:
    f = mutagen.File(path)
    t = f.tags
    def first(*keys):
        for k in keys:
            if t is not None and k in t:
                v = t[k]
                v = v[0] if isinstance(v, list) else v
                if hasattr(v, 'text'):
                    v = v.text[0]
                return str(v)
        return ''
    if isinstance(f, MP4):
        pic = bytes(t['covr'][0]) if t and 'covr' in t else b''
        row = [first('\xa9alb'), first('\xa9day'), first('\xa9gen'), first('aART'), first('\xa9nam')]
    elif isinstance(f, FLAC):
        pic = f.pictures[0].data if f.pictures else b''
        row = [first('album'), first('date'), first('genre'), first('albumartist'), first('title')]
    else:
        apics = [v for k, v in t.items() if k.startswith('APIC')] if t else []
        pic = apics[0].data if apics else b''
        row = [first('TALB'), first('TDRC'), first('TCON'), first('TPE2'), first('TIT2')]
    row.append(hashlib.md5(pic).hexdigest() if pic else '')
    print('|'.join(row))
)py";

std::vector<std::string> mutagenRows(const std::vector<std::filesystem::path>& files) {
    // The system interpreter, which has mutagen.
    std::vector<std::string> argv{"/usr/bin/python3", "-c", kMutagenScript};
    for (const auto& file : files) {
        argv.push_back(file.string());
    }
    const auto result = test::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> rows;
    std::string line;
    for (const char c : result.output) {
        if (c == '\n') {
            rows.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return rows;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class EditingFiles : public test::LibraryModelTest {
protected:
    void SetUp() override {
        for (const char* format : {"mp3", "flac", "m4a", "wav"}) {
            test::AudioSpec audio;
            audio.format(format)
                .seconds(0.4)
                .tag("title", std::string("Song ") + format)
                .tag("artist", "Ann")
                .tag("album", "Alb")
                .tag("date", "2001")
                .tag("track", "3/10")
                .tag("disc", "1/2")
                .cover();
            files[format] = test::makeAudioFile(music, std::string("s-") + format, audio);
        }
        test::scanInto(music);
        roads = std::make_unique<test::LibraryRoads>(LibraryPaths::databaseFile().string(), writer,
                                                     trash, [] { return int64_t{1700000000000}; });
        model = &roads->library;
        await(model->reload());
        ASSERT_EQ(model->tracks().size(), 4u);
    }

    const Track& track(const std::string& format) {
        const auto& tracks = model->tracks();
        return *std::find_if(tracks.begin(), tracks.end(),
                             [&](const Track& t) { return t.filePath == files[format].string(); });
    }
    std::vector<std::filesystem::path> tagged() {
        return {files["mp3"], files["flac"], files["m4a"]};
    }
    template <class Dialog> static void saveAndWait(Dialog& dialog) {
        QSignalSpy closed(&dialog, &Dialog::closeRequested);
        dialog.save();
        ASSERT_TRUE(test::runUntil([&] { return closed.count() > 0; }));
    }
    // Get Info on the song of `format`: its fields given new texts, then Save.
    void saveInfo(const std::string& format,
                  std::initializer_list<std::pair<const char*, QString>> changes) {
        TrackInfoDialogModel song;
        song.setRunner(&roads->runner);
        song.setSongId(QString::fromStdString(track(format).id));
        QSignalSpy loaded(&song, &TrackInfoDialogModel::loadEnded);
        song.load();
        ASSERT_TRUE(test::runUntil([&] { return loaded.count() > 0; }));
        for (const auto& [field, value] : changes) {
            song.setProperty(field, value);
        }
        saveAndWait(song);
    }

    AudioTagWriter writer;
    std::map<std::string, std::filesystem::path> files;
    std::unique_ptr<test::LibraryRoads> roads;
    LibraryModel* model = nullptr;
};

TEST_F(EditingFiles, SheetsReachTheTaggedFilesAndTheWavOnlyInTheLibrary) {
    const std::string wavBefore = fileBytes(files["wav"]);

    // The album renamed, with a year between spaces and a PNG cover brought in as a file.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(QString::fromStdString((home.path() / "cover.png").string()), "PNG"));
    AlbumInfoDialogModel album;
    album.setRunner(&roads->runner);
    album.setAlbumId(QString::fromStdString(track("mp3").albumId));
    QSignalSpy loaded(&album, &AlbumInfoDialogModel::loadEnded);
    album.load();
    ASSERT_TRUE(test::runUntil([&] { return loaded.count() > 0; }));
    QSignalSpy pending(album.artWell(), &ArtWellModel::pendingArtDataChanged);
    album.artWell()->acceptFile(QString::fromStdString((home.path() / "cover.png").string()));
    ASSERT_TRUE(test::runUntil([&] { return pending.count() > 0; }));
    album.setProperty("name", QStringLiteral("Renamed"));
    album.setProperty("year", QStringLiteral(" +1999 "));
    saveAndWait(album);

    const Track& renamed = track("mp3");
    EXPECT_EQ(renamed.albumName, "Renamed");
    ASSERT_TRUE(renamed.albumArtPath.has_value());
    EXPECT_EQ(std::filesystem::path(*renamed.albumArtPath),
              LibraryPaths::artDirectory() / (renamed.albumId + ".png"));
    const std::string artMd5 = md5Hex(fileBytes(*renamed.albumArtPath));
    for (const std::string& row : mutagenRows(tagged())) {
        EXPECT_EQ(row.substr(0, row.find('|')), "Renamed") << row;
        EXPECT_NE(row.find("|1999|"), std::string::npos) << row;
        EXPECT_EQ(row.substr(row.rfind('|') + 1), artMd5) << row;
    }
    EXPECT_EQ(track("wav").albumName, "Renamed");
    EXPECT_EQ(track("wav").year, 1999);
    EXPECT_EQ(fileBytes(files["wav"]), wavBefore) << "a WAV changes in the library only";
    EXPECT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());

    // One song's title, year and typed lyrics.
    saveInfo("flac", {{"title", QStringLiteral("Retitled")},
                      {"year", QStringLiteral("007")},
                      {"lyrics", QStringLiteral("typed words")}});
    const auto flacRow = mutagenRows({files["flac"]});
    ASSERT_EQ(flacRow.size(), 1u);
    EXPECT_NE(flacRow[0].find("|7|"), std::string::npos) << flacRow[0];
    EXPECT_NE(flacRow[0].find("|Retitled|"), std::string::npos) << flacRow[0];
    const auto lyrics = await(roads->runner.storedLyrics(track("flac").id));
    ASSERT_TRUE(lyrics.has_value());
    EXPECT_EQ(lyrics->source, LyricsSource::User);

    // Year and album artist checked empty, genre "Jazz", over all four.
    BulkTrackInfoDialogModel bulk;
    bulk.setRunner(&roads->runner);
    QStringList ids;
    for (const char* format : {"mp3", "flac", "m4a", "wav"}) {
        ids.push_back(QString::fromStdString(track(format).id));
    }
    bulk.setSongIds(ids);
    bulk.toggle(static_cast<int>(BulkField::Year));
    bulk.setValue(static_cast<int>(BulkField::Year), QString());
    bulk.toggle(static_cast<int>(BulkField::AlbumArtist));
    bulk.setValue(static_cast<int>(BulkField::AlbumArtist), QString());
    bulk.toggle(static_cast<int>(BulkField::Genre));
    bulk.setValue(static_cast<int>(BulkField::Genre), QStringLiteral("Jazz"));
    saveAndWait(bulk);
    for (const std::string& row : mutagenRows(tagged())) {
        EXPECT_NE(row.find("|Jazz|"), std::string::npos) << row;
        EXPECT_NE(row.find("Renamed||Jazz"), std::string::npos) << "the year cleared: " << row;
    }
    EXPECT_EQ(track("wav").year, std::nullopt);
    EXPECT_EQ(fileBytes(files["wav"]), wavBefore);
    EXPECT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());
}

TEST_F(EditingFiles, ALockedFilesFailedWriteIsToldByNameAndTryAgainWritesItOnceUnlocked) {
    TagWriteNotice& notice = *roads->runner.tagWriteNotice();
    const std::string mp3Before = fileBytes(files["mp3"]);
    auto lockMp3 = std::make_unique<test::LockedFile>(files["mp3"]);
    VORRATA_REQUIRE_LOCK(*lockMp3);

    // Get Info on the locked MP3: the title changes in the library, the file keeps its own.
    TrackInfoDialogModel song;
    song.setRunner(&roads->runner);
    song.setSongId(QString::fromStdString(track("mp3").id));
    QSignalSpy songLoaded(&song, &TrackInfoDialogModel::loadEnded);
    song.load();
    ASSERT_TRUE(test::runUntil([&] { return songLoaded.count() > 0; }));
    song.setProperty("title", QStringLiteral("Locked Retitled"));
    QSignalSpy told(&notice, &TagWriteNotice::changed);
    saveAndWait(song);
    EXPECT_EQ(track("mp3").title, "Locked Retitled");
    EXPECT_EQ(fileBytes(files["mp3"]), mp3Before);
    ASSERT_EQ(mutagenRows({files["mp3"]}).size(), 1u);
    EXPECT_NE(mutagenRows({files["mp3"]})[0].find("|Song mp3|"), std::string::npos);
    ASSERT_TRUE(notice.shown()) << "the failed write is told in the window";
    EXPECT_EQ(told.count(), 1) << "once per attempt";
    ASSERT_EQ(notice.files().size(), 1);
    const QVariantMap named = notice.files()[0].toMap();
    EXPECT_EQ(named["name"].toString(), "s-mp3.mp3");
    EXPECT_EQ(named["folder"].toString().toStdString(), files["mp3"].parent_path().string());
    EXPECT_EQ(named["reason"].toString(), "The file is read-only.");
    EXPECT_EQ(notice.title(), "File Not Changed");

    // Put away, it comes back with the next attempt that still cannot write the file, and
    // names the album's locked FLAC beside it.
    notice.dismiss();
    EXPECT_FALSE(notice.shown());
    auto lockFlac = std::make_unique<test::LockedFile>(files["flac"]);
    VORRATA_REQUIRE_LOCK(*lockFlac);
    const std::string flacBefore = fileBytes(files["flac"]);
    AlbumInfoDialogModel album;
    album.setRunner(&roads->runner);
    album.setAlbumId(QString::fromStdString(track("flac").albumId));
    QSignalSpy albumLoaded(&album, &AlbumInfoDialogModel::loadEnded);
    album.load();
    ASSERT_TRUE(test::runUntil([&] { return albumLoaded.count() > 0; }));
    album.setProperty("genre", QStringLiteral("Locked Genre"));
    told.clear();
    saveAndWait(album);
    EXPECT_EQ(told.count(), 1);
    ASSERT_TRUE(notice.shown());
    QStringList names;
    for (const QVariant& row : notice.files()) {
        names.push_back(row.toMap()["name"].toString());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"s-flac.flac", "s-mp3.mp3"}));
    EXPECT_EQ(notice.title(), "Files Not Changed");
    EXPECT_EQ(fileBytes(files["flac"]), flacBefore);
    EXPECT_NE(mutagenRows({files["m4a"]})[0].find("|Locked Genre|"), std::string::npos)
        << "the unlocked files of the album took the genre";
    EXPECT_EQ(DesktopLibraryWriter().pendingTagWrites().size(), 2u) << "both stay pending";

    // Try Again while one is still locked names only that one; once it too is unlocked the
    // files take every edit and the notice goes.
    lockFlac.reset();
    notice.tryAgain();
    EXPECT_TRUE(notice.retrying());
    ASSERT_TRUE(test::runUntil([&] { return !notice.retrying(); }));
    ASSERT_TRUE(notice.shown());
    ASSERT_EQ(notice.files().size(), 1);
    EXPECT_EQ(notice.files()[0].toMap()["name"].toString(), "s-mp3.mp3");
    EXPECT_NE(mutagenRows({files["flac"]})[0].find("|Locked Genre|"), std::string::npos);
    lockMp3.reset();
    notice.tryAgain();
    ASSERT_TRUE(test::runUntil([&] { return !notice.retrying(); }));
    EXPECT_FALSE(notice.shown());
    EXPECT_TRUE(notice.files().isEmpty());
    const auto mp3Row = mutagenRows({files["mp3"]});
    ASSERT_EQ(mp3Row.size(), 1u);
    EXPECT_NE(mp3Row[0].find("|Locked Genre|Ann|Locked Retitled|"), std::string::npos)
        << mp3Row[0];
    EXPECT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());
}

// The writes that failed go into their files when the program writes the waiting tags on its
// own (at start, after a scan) and the files take them: a file still locked is told once, not
// at every attempt, and one that is away (its disk gone) is not even tried until it is back.
TEST_F(EditingFiles, WaitingTagsGoIntoTheirFilesOnceTheyCanAndAFailureIsToldOnce) {
    TagWriteNotice& notice = *roads->runner.tagWriteNotice();
    auto lockMp3 = std::make_unique<test::LockedFile>(files["mp3"]);
    VORRATA_REQUIRE_LOCK(*lockMp3);
    const std::filesystem::path flacAway = files["flac"].string() + ".away";
    ASSERT_NO_FATAL_FAILURE(saveInfo("mp3", {{"title", QStringLiteral("Locked Edit")}}));
    std::filesystem::rename(files["flac"], flacAway);
    ASSERT_NO_FATAL_FAILURE(saveInfo("flac", {{"title", QStringLiteral("Away Edit")}}));
    ASSERT_TRUE(notice.shown());
    ASSERT_EQ(notice.files().size(), 2) << "the saves tell both";
    notice.dismiss();

    LogCapture log;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        await(roads->runner.writeWaitingTags());
        EXPECT_FALSE(notice.shown()) << "both were told already";
        EXPECT_EQ(notice.files().size(), 2) << "and both still wait";
    }
    EXPECT_FALSE(log.contains(files["flac"].string())) << "a file away is not tried";
    EXPECT_EQ(DesktopLibraryWriter().pendingTagWrites().size(), 2u);

    // The disk back and the file unlocked, the next attempt writes both, and nothing is said.
    std::filesystem::rename(flacAway, files["flac"]);
    lockMp3.reset();
    await(roads->runner.writeWaitingTags());
    EXPECT_FALSE(notice.shown());
    EXPECT_TRUE(notice.files().isEmpty());
    EXPECT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());
    EXPECT_NE(mutagenRows({files["mp3"]})[0].find("|Locked Edit|"), std::string::npos);
    EXPECT_NE(mutagenRows({files["flac"]})[0].find("|Away Edit|"), std::string::npos);

    // The program started again while a file whose save failed is still locked: its own first
    // attempt tells the file once, later ones do not.
    test::LockedFile lockM4a(files["m4a"]);
    VORRATA_REQUIRE_LOCK(lockM4a);
    ASSERT_NO_FATAL_FAILURE(saveInfo("m4a", {{"title", QStringLiteral("Locked Again")}}));
    ASSERT_TRUE(notice.shown());
    notice.dismiss();
    test::LibraryRoads started(LibraryPaths::databaseFile().string(), writer, trash,
                               [] { return int64_t{1700000000000}; });
    TagWriteNotice& startNotice = *started.runner.tagWriteNotice();
    await(started.runner.writeWaitingTags());
    ASSERT_TRUE(startNotice.shown());
    ASSERT_EQ(startNotice.files().size(), 1);
    EXPECT_EQ(startNotice.files()[0].toMap()["name"].toString(), "s-m4a.m4a");
    EXPECT_EQ(startNotice.files()[0].toMap()["reason"].toString(), "The file is read-only.");
    startNotice.dismiss();
    await(started.runner.writeWaitingTags());
    EXPECT_FALSE(startNotice.shown());
    // The person's own Try Again always says what it met.
    startNotice.tryAgain();
    ASSERT_TRUE(test::runUntil([&] { return !startNotice.retrying(); }));
    EXPECT_TRUE(startNotice.shown());
}

// Try Again while the file is still away writes nothing, but the notice counts each such try
// beside its buttons; the count starts again with the next save, and goes with the notice once
// the file is back and written.
TEST_F(EditingFiles, ATryAgainThatFindsTheFileStillMissingIsCounted) {
    TagWriteNotice& notice = *roads->runner.tagWriteNotice();
    const std::filesystem::path away = files["mp3"].string() + ".away";
    std::filesystem::rename(files["mp3"], away);
    saveInfo("mp3", {{"title", QStringLiteral("Gone Retitled")}});
    ASSERT_TRUE(notice.shown());
    ASSERT_EQ(notice.files().size(), 1);
    EXPECT_EQ(notice.files()[0].toMap()["reason"].toString(), "The file is missing.");
    EXPECT_EQ(notice.retryNote(), QString());

    for (const char* said : {"Tried again 1 time, without success.",
                             "Tried again 2 times, without success."}) {
        QSignalSpy told(&notice, &TagWriteNotice::changed);
        notice.tryAgain();
        ASSERT_TRUE(test::runUntil([&] { return !notice.retrying(); }));
        EXPECT_TRUE(notice.shown());
        EXPECT_EQ(notice.retryNote(), QString::fromLatin1(said));
        EXPECT_EQ(notice.files()[0].toMap()["reason"].toString(), "The file is missing.");
        EXPECT_GE(told.count(), 2) << "the press and its end both change what the notice says";
    }
    saveInfo("mp3", {{"title", QStringLiteral("Gone Again")}});
    ASSERT_TRUE(notice.shown());
    EXPECT_EQ(notice.retryNote(), QString()) << "a new save's notice counts afresh";

    std::filesystem::rename(away, files["mp3"]);
    notice.tryAgain();
    ASSERT_TRUE(test::runUntil([&] { return !notice.retrying(); }));
    EXPECT_FALSE(notice.shown());
    EXPECT_EQ(notice.retryNote(), QString());
    ASSERT_EQ(mutagenRows({files["mp3"]}).size(), 1u);
    EXPECT_NE(mutagenRows({files["mp3"]})[0].find("|Gone Again|"), std::string::npos);
}

// The track, disc and year tags of a file as ffprobe reads them, "track=3/10" and so on (a FLAC's
// as metaflac reads its comments), sorted; an absent tag is left out.
std::vector<std::string> numberTags(const std::filesystem::path& file) {
    const bool flac = file.extension() == ".flac";
    const auto run =
        flac ? test::runProcess({"metaflac", "--show-tag=TRACKNUMBER", "--show-tag=DISCNUMBER",
                                 "--show-tag=DATE", file.string()})
             : test::runProcess({"ffprobe", "-v", "error", "-show_entries",
                                 "format_tags=track,disc,date", "-of",
                                 "default=noprint_wrappers=1", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // metaflac names the comments, ffprobe its own names after "TAG:".
    const std::map<std::string, std::string> names{{"TRACKNUMBER=", "track="},
                                                   {"DISCNUMBER=", "disc="},
                                                   {"DATE=", "date="},
                                                   {"TAG:", ""}};
    std::vector<std::string> tags;
    std::string line;
    for (const char c : run.output + "\n") {
        if (c != '\n') {
            line += c;
            continue;
        }
        for (const auto& [from, to] : names) {
            if (line.rfind(from, 0) == 0) {
                line = to + line.substr(from.size());
            }
        }
        if (!line.empty()) {
            tags.push_back(line);
        }
        line.clear();
    }
    std::sort(tags.begin(), tags.end());
    return tags;
}

// Get Info on a song whose file holds its track and disc with their totals: clearing the year
// leaves both as the file had them, and a new track number keeps the total. Read back by
// programs of their own, in each format that takes tags.
TEST_F(EditingFiles, ASaveKeepsTheTotalsOfTheFieldsItDidNotChange) {
    for (const char* format : {"mp3", "flac", "m4a"}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(numberTags(files[format]),
                  (std::vector<std::string>{"date=2001", "disc=1/2", "track=3/10"}));
        saveInfo(format, {{"year", QString()}});
        ASSERT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());
        EXPECT_EQ(numberTags(files[format]), (std::vector<std::string>{"disc=1/2", "track=3/10"}));
        saveInfo(format, {{"trackNumber", QStringLiteral("4")}});
        ASSERT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());
        EXPECT_EQ(numberTags(files[format]), (std::vector<std::string>{"disc=1/2", "track=4/10"}));
        EXPECT_EQ(track(format).trackNumber, 4);
    }
}

// What the library's row at `path` holds in `column`; empty for NULL.
std::string storedColumn(const std::filesystem::path& path, const std::string& column) {
    Connection connection(LibraryPaths::databaseFile().string(), OpenMode::ReadOnly);
    ReadTransaction tx(connection);
    auto statement = tx.prepare("SELECT " + column + " FROM songs WHERE filePath = ?");
    statement.bindAll(path.string());
    return statement.step() ? statement.row().optional<std::string>(column).value_or("")
                            : std::string("(no row)");
}

// Once an edit is in its file, the file is the song's source again: a file replaced on disk by
// another recording is read at the next refresh. An edit still waiting for its write (the file
// was locked) wins over the new file, and so does one a WAV cannot hold.
TEST_F(EditingFiles, AFileReplacedAfterItsEditWasWrittenIsReadAgain) {
    QStringList ids;
    for (const char* format : {"mp3", "flac", "m4a", "wav"}) {
        ids.push_back(QString::fromStdString(track(format).id));
    }
    BulkTrackInfoDialogModel bulk;
    bulk.setRunner(&roads->runner);
    bulk.setSongIds(ids);
    bulk.toggle(static_cast<int>(BulkField::Genre));
    bulk.setValue(static_cast<int>(BulkField::Genre), QStringLiteral("Jazz"));
    saveAndWait(bulk);
    ASSERT_TRUE(DesktopLibraryWriter().pendingTagWrites().empty());

    // The MP3's new title cannot reach its locked file and waits.
    {
        test::LockedFile lock(files["mp3"]);
        VORRATA_REQUIRE_LOCK(lock);
        saveInfo("mp3", {{"title", QStringLiteral("Waiting Title")}});
    }
    ASSERT_EQ(DesktopLibraryWriter().pendingTagWrites().size(), 1u);

    // Each file replaced by another, longer recording, as a person copies one over it.
    const auto others = home.path() / "others";
    std::filesystem::create_directories(others);
    for (const char* format : {"mp3", "flac", "m4a", "wav"}) {
        test::AudioSpec audio;
        audio.format(format)
            .seconds(1.5)
            .tag("title", std::string("Other ") + format)
            .tag("artist", "Bob")
            .tag("album", "Other Album")
            .tag("genre", "Rock");
        std::filesystem::rename(test::makeAudioFile(others, format, audio), files[format]);
    }
    for (int refresh = 0; refresh < 2; ++refresh) {
        SCOPED_TRACE(refresh == 0 ? "first refresh" : "second refresh");
        test::scanInto(music);
        await(model->reload());
        for (const char* format : {"flac", "m4a"}) {
            SCOPED_TRACE(format);
            EXPECT_EQ(track(format).title, std::string("Other ") + format);
            EXPECT_EQ(track(format).artistName, "Bob");
            EXPECT_EQ(track(format).albumName, "Other Album");
            EXPECT_EQ(storedColumn(files[format], "genre"), "Rock");
            EXPECT_GT(track(format).durationMs, 1000);
        }
        EXPECT_EQ(track("mp3").title, "Waiting Title") << "the waiting edit wins";
        EXPECT_EQ(storedColumn(files["mp3"], "genre"), "Jazz");
        EXPECT_EQ(track("wav").title, "Song wav") << "a WAV holds no edit: the library does";
        EXPECT_EQ(storedColumn(files["wav"], "genre"), "Jazz");
        for (const char* format : {"mp3", "wav"}) {
            EXPECT_GT(track(format).durationMs, 1000) << format << ": the length follows the file";
        }
    }
}

} // namespace
} // namespace vorrata
