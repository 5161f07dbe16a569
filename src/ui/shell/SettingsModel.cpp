/*
 * Keeps the settings in memory and mirrors them to the library database. A setter typically stops
 * if the library was refused, assigns its field with a signal on a real change, and then queues
 * the write on mWrites, a pool with one thread. load reads on that same pool and replaces the
 * fields; a library with a newer layout sets mLibraryRefused, after which setters change nothing
 * and signal again. Removing a folder takes a question with counted songs and then a confirmation,
 * and the coroutines that touch the model after a co_await check first that it still exists.
 */
#include "ui/shell/SettingsModel.h"

#include "base/Detached.h"
#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "database/FavoriteStore.h"
#include "database/LibrarySchema.h"
#include "database/PlaylistStore.h"
#include "database/ScanStore.h"
#include "database/SettingsStore.h"
#include "media/MusicFolders.h"
#include "ui/kit/AccentColor.h"
#include "ui/kit/Background.h"

#include <QDeadlineTimer>
#include <QLocale>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace vorrata {

// The functions hold the shared owner by value, so the database owner lives as long as the last
// copy of any of them, including a copy inside a queued write.
SettingsBackend SettingsBackend::forLibrary(std::shared_ptr<DatabaseOwner> owner) {
    SettingsBackend backend;
    backend.storeFolders = [owner](const std::vector<std::string>& folders) {
        owner->store<SettingsStore>().setMusicDirectories(folders);
    };
    backend.load = [owner] { return readStoredSettings(owner->database()); };
    backend.storeVolumeNormalization = [owner](bool on) {
        owner->store<SettingsStore>().setVolumeNormalizationEnabled(on);
    };
    backend.write = [owner](const std::function<void(LibraryDatabase&)>& job) {
        job(owner->database());
    };
    return backend;
}

namespace {

// Lists stored before folders were compared in one spelling may hold a folder twice (through a
// link, with ".."); the list is put right once, as it is read.
void spellFoldersCanonically(SettingsStore& settings, std::vector<std::string>& folders) {
    std::vector<std::string> spelled;
    for (const std::string& folder : folders) {
        std::string path = MusicFolders::canonical(folder);
        // The first of two equal spellings stays in its place and later ones are dropped, as is a
        // folder whose spelling comes back empty. With "/m/a" and "/m/b/../a" both spelled "/m/a",
        // one entry remains.
        if (!path.empty() && std::find(spelled.begin(), spelled.end(), path) == spelled.end()) {
            spelled.push_back(std::move(path));
        }
    }
    if (spelled == folders) {
        return;
    }
    // The caller's list is replaced before the store is tried, so a failed store still leaves it
    // the corrected folders.
    folders = std::move(spelled);
    try {
        settings.setMusicDirectories(folders);
    } catch (const std::exception&) {
        // The list in memory is right; the stored one is put right by the next change.
        logCaught("SettingsModel", "storing the music folders in their one spelling failed");
    }
}

} // namespace

StoredSettings readStoredSettings(LibraryDatabase& database) {
    SettingsStore settings(database);
    StoredSettings stored;
    // Each read falls back on its own: one unreadable row keeps the others.
    auto read = [](auto&& step) {
        try {
            step();
        } catch (const std::exception&) {
            logCaught("SettingsModel", "reading a stored setting failed; showing its default");
        }
    };
    // A missing row gives an empty optional, which differs from the off text, so these settings
    // are on until "0" is stored. Any other stored text also counts as on.
    auto offOnlyFor = [&settings](const char* key, const char* off) {
        return settings.setting(key) != std::optional<std::string>(off);
    };
    read([&] { stored.folders = settings.musicDirectories(); });
    // This runs even when the read above threw. An empty list equals its own spelling, so nothing
    // is then stored over the row that could not be read.
    spellFoldersCanonically(settings, stored.folders);
    read([&] { stored.recentlyAddedLimit = settings.recentlyAddedLimit(); });
    // Set ahead of the read so that a throwing read leaves a usable accent. Stored text that names
    // no known accent falls back to the same default.
    stored.accent = std::string(AccentColors::storedText(AccentColors::defaultAccent));
    read([&] {
        const auto accent = settings.setting("accent_color");
        stored.accent =
            std::string(AccentColors::storedText(AccentColors::fromStoredText(accent.value_or(""))
                                                     .value_or(AccentColors::defaultAccent)));
    });
    read([&] { stored.neonGlow = offOnlyFor("neon_glow", "0"); });
    // Anything but "black", a missing row included, reads as "magenta"; setAppIcon narrows its
    // input the same way.
    read([&] {
        stored.appIcon = settings.setting("app_icon") == std::optional<std::string>("black")
                             ? "black"
                             : "magenta";
    });
    read([&] { stored.weightedShuffle = settings.weightedShuffle(); });
    read([&] { stored.favoritesPlaylist = FavoriteStore(database).favoritesPlaylistEnabled(); });
    read([&] { stored.volumeNormalization = settings.volumeNormalizationEnabled(); });
    read([&] { stored.findLyrics = offOnlyFor("find_lyrics", "0"); });
    return stored;
}

QString folderAlreadyListedText(const std::string& folder, const std::string& listed) {
    if (folder == listed) {
        return QStringLiteral("%1 is already a music folder.").arg(QString::fromStdString(folder));
    }
    // Both names go in with a single arg call. Chained calls would take a "%2" inside the first
    // folder's name for a place to fill.
    return QStringLiteral("%1 is inside the music folder %2; its songs are already in the library.")
        .arg(QString::fromStdString(folder), QString::fromStdString(listed));
}

// An empty songCount means the songs could not be counted, which is not the same as 0. The count
// covers songs that leave the library, while `found` lists places where other songs of the folder
// turned up and stay.
QString folderRemovalQuestionText(const std::string& folder, std::optional<int64_t> songCount,
                                  const std::vector<FoundElsewhere>& found) {
    const QString name = musicFolderName(folder);
    int64_t foundCount = 0;
    for (const FoundElsewhere& place : found) {
        foundCount += place.songCount;
    }
    const auto count = [](int64_t number) {
        return QLocale().toString(static_cast<qlonglong>(number));
    };
    if (songCount && foundCount > 0) {
        const QString where = foundInText(found, true);
        if (*songCount == 0) {
            return QStringLiteral("Remove \u201C%1\u201D from the music folders? Its %2 %3 found "
                                  "in %4 and stay%5 in the library.")
                .arg(name, count(foundCount),
                     foundCount == 1 ? QStringLiteral("song was") : QStringLiteral("songs were"),
                     where, foundCount == 1 ? QStringLiteral("s") : QString());
        }
        // With 3 songs leaving and 1 found elsewhere this reads "and its 3 songs from the library?
        // Its other 1 song was found in ... and stays." The last argument is the verb's "s", empty
        // for a plural.
        return QStringLiteral("Remove \u201C%1\u201D and its %2 %3 from the library? Its other %4 "
                              "%5 found in %6 and stay%7. The files are not deleted.")
            .arg(name, count(*songCount),
                 *songCount == 1 ? QStringLiteral("song") : QStringLiteral("songs"),
                 count(foundCount),
                 foundCount == 1 ? QStringLiteral("song was") : QStringLiteral("songs were"), where,
                 foundCount == 1 ? QStringLiteral("s") : QString());
    }
    // Has to come before the test for 0 below, which reads the optional's value.
    if (!songCount) {
        return QStringLiteral("Remove \u201C%1\u201D from the music folders? Its songs leave the "
                              "library; the files are not deleted.")
            .arg(name);
    }
    if (*songCount == 0) {
        return QStringLiteral("Remove \u201C%1\u201D from the music folders? No song leaves the "
                              "library.")
            .arg(name);
    }
    return QStringLiteral("Remove \u201C%1\u201D and its %2 %3 from the library? The files are "
                          "not deleted.")
        .arg(name, QLocale().toString(static_cast<qlonglong>(*songCount)),
             *songCount == 1 ? QStringLiteral("song") : QStringLiteral("songs"));
}

// A clock passed in is borrowed and must outlive the model's use of it; with none, the model makes
// its own. mClock is set from mOwnClock, so mOwnClock has to be declared first in the class. The
// accent starts at the default, which gives it a valid text before load has finished.
SettingsModel::SettingsModel(SettingsBackend backend, LibraryRefresh& refresh, LoopClock* clock,
                             QObject* parent)
    : QObject(parent), mBackend(std::move(backend)), mRefresh(refresh),
      mOwnClock(clock ? nullptr : std::make_unique<SystemLoopClock>()),
      mClock(clock ? clock : mOwnClock.get()),
      mAccent(QString::fromUtf8(AccentColors::storedText(AccentColors::defaultAccent).data())) {
    connect(&mRefresh, &LibraryRefresh::isScanningChanged, this, &SettingsModel::isScanningChanged);
    connect(&mRefresh, &LibraryRefresh::isLookingUpChanged, this,
            &SettingsModel::isLookingUpChanged);
    connect(&mRefresh, &LibraryRefresh::scanProgressChanged, this,
            &SettingsModel::scanProgressChanged);
    connect(&mRefresh, &LibraryRefresh::lookupProgressChanged, this,
            &SettingsModel::lookupProgressChanged);
    connect(&mRefresh, &LibraryRefresh::awayNoticeChanged, this, &SettingsModel::awayNoticeChanged);
    // folderNotes is worked out from both the away folders and the model's own list, so a change
    // to either one has to signal it.
    connect(&mRefresh, &LibraryRefresh::awayFoldersChanged, this,
            &SettingsModel::folderNotesChanged);
    connect(this, &SettingsModel::foldersChanged, this, &SettingsModel::folderNotesChanged);
    mWrites.setObjectName(QStringLiteral("settings writes"));
    // One thread keeps jobs from overlapping and runs them in the order they were queued. load and
    // removeFolderSongs rely on that to come after the writes queued before them.
    mWrites.setMaxThreadCount(1);
}

SettingsModel::~SettingsModel() {
    // The queued writes own copies of what they need.
    mWrites.waitForDone();
}

std::vector<std::string> SettingsModel::awayFolders() const {
    std::vector<std::string> paths;
    for (const AwayFolder& folder : mRefresh.awayFolders()) {
        paths.push_back(folder.path);
    }
    return paths;
}

// Folders are matched by their canonical spelling, but the key is the spelling in the list, so a
// note can be looked up with the text that folders() returns. A folder that is not away has no
// entry.
QVariantMap SettingsModel::folderNotes() const {
    QVariantMap notes;
    for (const std::string& listed : mFolders) {
        const std::string spelled = MusicFolders::canonical(listed);
        for (const AwayFolder& folder : mRefresh.awayFolders()) {
            if (folder.path == spelled) {
                notes.insert(QString::fromStdString(listed), awayFoldersText({folder}));
            }
        }
    }
    return notes;
}

QStringList SettingsModel::folders() const {
    QStringList list;
    list.reserve(static_cast<qsizetype>(mFolders.size()));
    for (const auto& folder : mFolders) {
        list.append(QString::fromStdString(folder));
    }
    return list;
}

namespace {

// Assigns under the observation rule: observers hear only of a real change.
template <class T, class Signal>
void assign(SettingsModel* model, T& field, const T& value, Signal changed) {
    if (field != value) {
        // The field is written before the signal goes out, so an observer that reads it back gets
        // the new value.
        field = value;
        emit(model->*changed)();
    }
}

} // namespace

QString SettingsModel::notStoredNote() const {
    return mLibraryRefused ? QStringLiteral("Kept in the library, which this version leaves as "
                                            "it is: these cannot be changed here.")
                           : QString();
}

// Returns true when the library was refused, and the caller must then stop. The signal goes out
// although the value is the same: a control that has already moved reads the kept value again and
// goes back. Pass null where there is no value to show.
bool SettingsModel::keepsNothing(void (SettingsModel::*changed)()) {
    if (!mLibraryRefused) {
        return false;
    }
    if (changed != nullptr) {
        emit(this->*changed)();
    }
    return true;
}

// An unchanged count ends here, so mRefresh and the loudness counts hear of a new number and not
// of every report.
void SettingsModel::libraryHolds(int64_t songs) {
    if (songs == mSongsHeld) {
        return;
    }
    mSongsHeld = songs;
    mRefresh.libraryHolds(songs);
    if (onRefreshLoudnessCounts) {
        onRefreshLoudnessCounts();
    }
}

// The value in memory has already changed when this is called, so a dropped write leaves it set
// for this run. The job runs on the pool's thread and must own what it uses; the closure takes a
// copy of the write function and never touches the model. Exceptions are caught inside because one
// leaving a pool thread would end the program.
void SettingsModel::queueWrite(std::string what, std::function<void(LibraryDatabase&)> job) {
    if (mRefusing || !mBackend.write) {
        return;
    }
    mWrites.start([write = mBackend.write, what = std::move(what), job = std::move(job)] {
        try {
            write(job);
        } catch (const std::exception& error) {
            // The value in memory stays as set; the next start reads the old one.
            log("SettingsModel", what + " not stored: " + error.what());
        }
    });
}

void SettingsModel::setRecentlyAddedLimit(int limit) {
    if (keepsNothing(&SettingsModel::recentlyAddedLimitChanged)) {
        return;
    }
    // The range is 5 to 100 at both ends: 3 becomes 5 and 250 becomes 100. The clamped number is
    // the one shown, stored and used for the refill.
    const int clamped = std::clamp(limit, 5, 100);
    assign(this, mRecentlyAddedLimit, clamped, &SettingsModel::recentlyAddedLimitChanged);
    queueWrite("recently added limit", [clamped](LibraryDatabase& database) {
        // A failed store still refills, for whatever limit is stored.
        try {
            SettingsStore(database).setSetting("recently_added_limit", std::to_string(clamped));
        } catch (const std::exception& error) {
            log("SettingsModel", std::string("recently added limit not stored: ") + error.what());
        }
        PlaylistStore(database).refreshRecentlyAdded();
    });
    // Quick changes are gathered into one call. Calls at 0 s and 1 s take numbers 1 and 2: the
    // first timer fires at 2 s, finds 2 in mLimitFlush and does nothing, and the second runs
    // onEditsApplied at 3 s.
    const uint64_t flush = ++mLimitFlush;
    mClock->callAfter(std::chrono::seconds(2), this, [this, flush] {
        if (flush == mLimitFlush && onEditsApplied) {
            onEditsApplied();
        }
    });
}

void SettingsModel::setAccent(const QString& accent) {
    const auto color = AccentColors::fromStoredText(accent.toStdString());
    // The refusal is tested first, so a refused library signals even for text that names no
    // accent. Otherwise unknown text is ignored without a signal.
    if (keepsNothing(&SettingsModel::accentChanged) || !color) {
        return;
    }
    // The accent's own stored text is kept rather than the caller's, so memory and database hold
    // the same spelling.
    const std::string text(AccentColors::storedText(*color));
    assign(this, mAccent, QString::fromStdString(text), &SettingsModel::accentChanged);
    queueWrite("accent", [text](LibraryDatabase& database) {
        SettingsStore(database).setSetting("accent_color", text);
    });
    if (text == "white") {
        // White on white glow washes out; the glow stays off if another accent follows.
        setNeonGlow(false);
    }
}

void SettingsModel::setNeonGlow(bool on) {
    if (keepsNothing(&SettingsModel::neonGlowChanged)) {
        return;
    }
    assign(this, mNeonGlow, on, &SettingsModel::neonGlowChanged);
    queueWrite("neon glow", [on](LibraryDatabase& database) {
        SettingsStore(database).setSetting("neon_glow", on ? "1" : "0");
    });
}

void SettingsModel::setAppIcon(const QString& icon) {
    if (keepsNothing(&SettingsModel::appIconChanged)) {
        return;
    }
    const QString choice = icon == QLatin1String("black") ? icon : QStringLiteral("magenta");
    assign(this, mAppIcon, choice, &SettingsModel::appIconChanged);
    // Called even when the choice is the one already set, since assign tells nobody here whether
    // the field changed.
    if (onApplyAppIcon) {
        onApplyAppIcon(choice);
    }
    queueWrite("app icon", [text = choice.toStdString()](LibraryDatabase& database) {
        SettingsStore(database).setSetting("app_icon", text);
    });
}

void SettingsModel::setWeightedShuffle(bool on) {
    if (keepsNothing(&SettingsModel::weightedShuffleChanged)) {
        return;
    }
    assign(this, mWeightedShuffle, on, &SettingsModel::weightedShuffleChanged);
    queueWrite("weighted shuffle",
               [on](LibraryDatabase& database) { SettingsStore(database).setWeightedShuffle(on); });
}

// The switch changes at once; the write and then `afterwards` follow in a detached task, so the
// caller does not wait for either.
void SettingsModel::setFavoritesPlaylist(bool on, AfterWrite afterwards) {
    if (keepsNothing(&SettingsModel::favoritesPlaylistChanged)) {
        return;
    }
    assign(this, mFavoritesPlaylist, on, &SettingsModel::favoritesPlaylistChanged);
    runDetached(storeFavoritesPlaylist(on, std::move(afterwards)), "SettingsModel",
                "refresh ended early");
}

QCoro::Task<> SettingsModel::storeFavoritesPlaylist(bool on, AfterWrite afterwards) {
    if (!mRefusing && mBackend.write) {
        try {
            auto stored = Background::run(&mWrites, [write = mBackend.write, on] {
                write([on](LibraryDatabase& database) {
                    FavoriteStore(database).setFavoritesPlaylistEnabled(on);
                });
            });
            co_await std::move(stored);
        } catch (const std::exception& error) {
            log("SettingsModel", std::string("favorites playlist toggle failed: ") + error.what());
        }
    }
    // Runs once the write is in, and also when it failed or was skipped. Past the co_await above,
    // this coroutine uses its own parameter and no member, which is why it needs no check that the
    // model still exists.
    if (afterwards) {
        auto after = afterwards();
        co_await std::move(after);
    }
}

void SettingsModel::setVolumeNormalization(bool on) {
    if (keepsNothing(&SettingsModel::volumeNormalizationChanged)) {
        return;
    }
    assign(this, mVolumeNormalization, on, &SettingsModel::volumeNormalizationChanged);
    // Called before the write is queued, so a listener has to take the value from the model and
    // not from the database.
    if (onVolumeNormalizationChange) {
        onVolumeNormalizationChange();
    }
    queueWrite("normalisation", [on](LibraryDatabase& database) {
        SettingsStore(database).setVolumeNormalizationEnabled(on);
    });
}

void SettingsModel::setFindLyrics(bool on) {
    if (keepsNothing(&SettingsModel::findLyricsChanged)) {
        return;
    }
    assign(this, mFindLyrics, on, &SettingsModel::findLyricsChanged);
    // Turning the search off cancels a running one right away instead of waiting for the write.
    // storeFindLyrics cancels again once the write is done.
    if (!on && onCancelLyrics) {
        onCancelLyrics();
    }
    runDetached(storeFindLyrics(on), "SettingsModel", "refresh ended early");
}

QCoro::Task<> SettingsModel::storeFindLyrics(bool on) {
    QPointer<SettingsModel> self(this);
    if (!mRefusing && mBackend.write) {
        try {
            auto stored = Background::run(&mWrites, [write = mBackend.write, on] {
                write([on](LibraryDatabase& database) {
                    SettingsStore(database).setSetting("find_lyrics", on ? "1" : "0");
                });
            });
            co_await std::move(stored);
        } catch (const std::exception& error) {
            log("SettingsModel", std::string("find lyrics not stored: ") + error.what());
        }
    }
    // The model may have been destroyed during the co_await, and the call below uses `this`. Once
    // posted, the call is dropped by Qt if the model goes before it runs.
    if (!self) {
        co_return;
    }
    // Decided from the event loop, never inside the flip itself: a write that is in before its
    // co_await suspends would otherwise restart for a value the next flip, already asked for,
    // replaces. A later flip does its own restart, once its own write is in.
    QMetaObject::invokeMethod(
        this,
        [this, on] {
            // After a quick on and off, the call for on finds mFindLyrics false and leaves; the
            // call for off matches and does the restart.
            if (mFindLyrics != on) {
                return;
            }
            if (onCancelLyrics) {
                onCancelLyrics();
            }
            // Called after a flip in either direction and without the value, so the callback has
            // to find out for itself whether the search is on.
            if (onStartLyrics) {
                onStartLyrics();
            }
        },
        Qt::QueuedConnection);
}

void SettingsModel::startLoudnessMeasurement() {
    // Nothing could be measured into a library this version leaves as it is.
    if (keepsNothing(nullptr)) {
        return;
    }
    queueWrite("normalisation start", [](LibraryDatabase& database) {
        SettingsStore(database).markVolumeNormalizationStarted();
    });
    if (onStartLoudness) {
        onStartLoudness();
    }
}

// An empty result means there is nothing to say: the path has no canonical spelling, or no listed
// folder covers it. addFolder takes it as leave to go on, having turned away the first case
// itself.
QString SettingsModel::alreadyListedText(const QString& path) const {
    const std::string folder = MusicFolders::canonical(path.toStdString());
    if (folder.empty()) {
        return {};
    }
    // Its songs are in the library already, under the listed folder's paths.
    const auto covered = MusicFolders::covering(mFolders, folder);
    return covered ? folderAlreadyListedText(folder, *covered) : QString();
}

void SettingsModel::addFolder(const QString& path) {
    const std::string folder = MusicFolders::canonical(path.toStdString());
    if (keepsNothing(&SettingsModel::foldersChanged) || folder.empty()) {
        return;
    }
    if (const QString said = alreadyListedText(path); !said.isEmpty()) {
        mRefresh.say(said);
        return;
    }
    // The canonical spelling is listed, not the path as given, so later comparisons meet one form.
    // The list changes before mRefresh is told of the new folder, and storing comes last because
    // it copies the list.
    mFolders.push_back(folder);
    emit foldersChanged();
    mRefresh.folderAdded();
    storeFolders();
}

void SettingsModel::removeFolder(const QString& path) {
    if (keepsNothing(&SettingsModel::foldersChanged)) {
        return;
    }
    const std::string folder = path.toStdString();
    const std::string spelled = MusicFolders::canonical(folder);
    // Both spellings are tried, so an entry is found whether it was listed as given or in
    // canonical form. The list is stored below even if nothing matched.
    const auto removed = std::erase_if(
        mFolders, [&](const std::string& listed) { return listed == folder || listed == spelled; });
    if (removed > 0) {
        emit foldersChanged();
    }
    storeFolders();
}

// `folder` must be spelled as it is in the list, or it would be kept beside itself. The result is
// in canonical spelling, like the root it is used with in the store's queries.
std::vector<std::string> SettingsModel::keptBeside(const std::string& folder) const {
    std::vector<std::string> kept;
    for (const std::string& listed : mFolders) {
        if (listed != folder) {
            kept.push_back(MusicFolders::canonical(listed));
        }
    }
    return kept;
}

// mRemoving is replaced even when the text stays the same, so the answer applies to the latest
// folder. No folder and an empty question together mean that nothing is being asked.
void SettingsModel::setRemovalQuestion(std::optional<std::string> folder, const QString& question) {
    mRemoving = std::move(folder);
    if (question != mRemovalQuestion) {
        mRemovalQuestion = question;
        emit folderRemovalQuestionChanged();
    }
}

void SettingsModel::askToRemoveFolder(const QString& path) {
    if (keepsNothing(&SettingsModel::foldersChanged)) {
        return;
    }
    const std::string folder = path.toStdString();
    const std::string spelled = MusicFolders::canonical(folder);
    const auto listed = std::find_if(mFolders.begin(), mFolders.end(), [&](const std::string& f) {
        return f == folder || f == spelled;
    });
    if (listed == mFolders.end()) {
        return;
    }
    // The list's own spelling is passed on, which keptBeside and the later search need. askRemoval
    // takes it by value, so the list may change while the count runs.
    runDetached(askRemoval(*listed), "SettingsModel", "folder removal question ended early");
}

QCoro::Task<> SettingsModel::askRemoval(std::string folder) {
    QPointer<SettingsModel> self(this);
    std::optional<int64_t> count;
    std::vector<FoundElsewhere> found;
    if (!mRefusing && mBackend.write) {
        try {
            // The captures are filled in on the calling thread before the job starts, so the
            // worker never reads mFolders.
            auto counted = Background::run(
                &mWrites, [write = mBackend.write, root = MusicFolders::canonical(folder),
                           kept = keptBeside(folder)] {
                    std::pair<int64_t, std::vector<FoundElsewhere>> songs;
                    write([&](LibraryDatabase& database) {
                        ScanStore store(database);
                        songs = {store.songCountUnder(root, kept), store.foundElsewhere(root)};
                    });
                    return songs;
                });
            // Both results are assigned together. If the job throws, the count stays empty and the
            // question is still asked, without a number.
            std::tie(count, found) = co_await std::move(counted);
        } catch (const std::exception& error) {
            log("SettingsModel", std::string("songs of a music folder not counted: ") +
                                     error.what());
        }
    }
    // While the songs were being counted the model may have gone or the folder may have left the
    // list; then there is nothing to ask.
    if (!self || std::find(mFolders.begin(), mFolders.end(), folder) == mFolders.end()) {
        co_return;
    }
    setRemovalQuestion(folder, folderRemovalQuestionText(folder, count, found));
}

void SettingsModel::confirmFolderRemoval() {
    if (!mRemoving) {
        return;
    }
    // Copied first, because clearing the question also empties mRemoving. A second confirmation
    // then finds no folder and does nothing.
    std::string folder = *mRemoving;
    setRemovalQuestion(std::nullopt, {});
    runDetached(removeFolderSongs(std::move(folder)), "SettingsModel",
                "folder removal ended early");
}

void SettingsModel::cancelFolderRemoval() {
    setRemovalQuestion(std::nullopt, {});
}

QCoro::Task<> SettingsModel::removeFolderSongs(std::string folder) {
    QPointer<SettingsModel> self(this);
    std::vector<std::string> kept = keptBeside(folder);
    // Queues the store of the shortened list before the job below is queued, which gives the order
    // that job counts on.
    removeFolder(QString::fromStdString(folder));
    if (mRefusing || !mBackend.write) {
        co_return;
    }
    // A folder that was away is not away any more once it is not listed.
    mRefresh.folderRemoved(folder);
    bool removed = false;
    // Stays empty if the job throws, so libraryHolds is not handed a count that nobody took.
    std::optional<int64_t> held;
    try {
        // After the list is stored, on the same worker: a start in between sees both or neither.
        auto pending = Background::run(&mWrites, [write = mBackend.write,
                                                  root = MusicFolders::canonical(folder),
                                                  kept = std::move(kept)] {
            int64_t songs = 0;
            int64_t left = 0;
            write([&](LibraryDatabase& database) {
                ScanStore store(database);
                songs = store.removeSongsUnder(root, kept);
                left = store.songCount();
            });
            // With 12 songs taken out and 28 left this is (true, 28). The count is passed on even
            // when no song went, while afterRefresh waits for a real removal.
            return std::pair(songs > 0, left);
        });
        std::tie(removed, held) = co_await std::move(pending);
    } catch (const std::exception& error) {
        // The folder is gone from the list; the next refresh takes its songs out.
        log("SettingsModel", std::string("songs of a removed music folder not taken out: ") +
                                 error.what());
    }
    if (self && held) {
        libraryHolds(*held);
    }
    if (self && removed && afterRefresh) {
        auto shown = afterRefresh();
        co_await std::move(shown);
    }
}

void SettingsModel::storeFolders() {
    if (mRefusing || !mBackend.storeFolders) {
        return;
    }
    // The job takes a copy of the whole list as it is now. Of several queued changes the last one
    // stored is the newest, and the worker does not share mFolders with the main thread.
    mWrites.start([store = mBackend.storeFolders, folders = mFolders] {
        try {
            store(folders);
        } catch (const std::exception& error) {
            // The list in memory keeps the change for this run.
            log("SettingsModel", std::string("folders not stored: ") + error.what());
        }
    });
}

QCoro::Task<> SettingsModel::load() {
    if (!mBackend.load) {
        co_return;
    }
    QPointer<SettingsModel> self(this);
    std::optional<StoredSettings> stored;
    try {
        // Reading on the write pool puts the load behind writes already queued, so it does not
        // bring back a value that one of them is about to replace.
        auto pending = Background::run(&mWrites, [load = mBackend.load] { return load(); });
        stored = co_await std::move(pending);
    } catch (const LibrarySchema::NewerLayoutError& error) {
        // Not a failure to wait out: the screen says why nothing it offers can work.
        log("SettingsModel", std::string("settings not loaded: ") + error.what());
        if (self) {
            mRefresh.libraryRefused(refusedLibraryText(error.layout()));
            // The flag signals when it turns, while mRefresh gets the text on each refused load.
            if (!mLibraryRefused) {
                mLibraryRefused = true;
                emit canStoreChanged();
            }
        }
        co_return;
    } catch (const std::exception& error) {
        log("SettingsModel", std::string("settings not loaded: ") + error.what());
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (mLibraryRefused) {
        mLibraryRefused = false; // the file reads again (a newer version's file put aside)
        emit canStoreChanged();
    }
    // The fields are assigned directly rather than through the setters, which would queue the
    // values just read as new writes and, for a white accent, turn the stored glow off.
    assign(this, mFolders, stored->folders, &SettingsModel::foldersChanged);
    assign(this, mRecentlyAddedLimit,
           static_cast<int>(std::clamp<int64_t>(stored->recentlyAddedLimit, INT_MIN, INT_MAX)),
           &SettingsModel::recentlyAddedLimitChanged);
    assign(this, mAccent, QString::fromStdString(stored->accent), &SettingsModel::accentChanged);
    assign(this, mNeonGlow, stored->neonGlow, &SettingsModel::neonGlowChanged);
    assign(this, mAppIcon, QString::fromStdString(stored->appIcon), &SettingsModel::appIconChanged);
    if (onApplyAppIcon) {
        onApplyAppIcon(mAppIcon);
    }
    assign(this, mWeightedShuffle, stored->weightedShuffle, &SettingsModel::weightedShuffleChanged);
    assign(this, mFavoritesPlaylist, stored->favoritesPlaylist,
           &SettingsModel::favoritesPlaylistChanged);
    assign(this, mVolumeNormalization, stored->volumeNormalization,
           &SettingsModel::volumeNormalizationChanged);
    if (onRefreshLoudnessCounts) {
        onRefreshLoudnessCounts();
    }
    assign(this, mFindLyrics, stored->findLyrics, &SettingsModel::findLyricsChanged);
    // Comes after mFindLyrics has its stored value, so a callback that asks the model sees the
    // loaded setting and not the initial one.
    if (onStartLyrics) {
        onStartLyrics();
    }
}

// Both waits share one deadline: with 1000 ms and a refresh that takes 300, the writes get about
// 700. If the refresh does not finish in time the result is false and the writes are not waited
// for.
bool SettingsModel::waitForWork(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    return mRefresh.waitForWork(static_cast<int>(deadline.remainingTime())) &&
           mWrites.waitForDone(static_cast<int>(deadline.remainingTime()));
}

} // namespace vorrata
