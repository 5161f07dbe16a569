// The editing sheets on the paths a user waits on.
//
// Cover editor: one step of the title drag (snap, the sheet's field, a render of the custom
// cover at 300 points and scale 2), and the render alone; a 6000 × 4000 JPEG from its drop to
// crop mode, and from "Apply Crop" to the preview's first render of the new background, each
// with the longest stall of a 1 ms probe timer on the GUI thread and the peak RSS.
//
// Info sheets on the 50,000-song library: album info and track info from the model's creation
// to its fields (and the track's lyrics line) filled, over 50 albums and 50 songs, with the
// 95th percentile and the longest GUI-thread stall.
//
// Bulk edit on real files: 1,000 MP3, FLAC and M4A songs of a library made with
// bench/media/make_library.py and scanned as vorrata-scan does, Album, Genre and Year checked in
// the "Edit Tracks" sheet, from its save to its close through the real tag writer and the
// library's tag-write queue. Phases: the database step (save to the first file write, which
// includes reading the list of songs to write), the tag-write stage (first write to last), and
// the reload (last write to the close). Beside it, mutagen makes the same three-field edit on
// a fresh copy of the same files. Making the library takes about a minute; set
// VORRATA_EDIT_LIBRARY to a folder made earlier with make_library.py FOLDER 1180 to skip that
// (its files are copied, never changed).

#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/playlists/CoverEditorModel.h"
#include "ui/editing/TrackInfoDialogModel.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/PlaylistCoverRenderer.h"
#include "ui/playlists/PlaylistDetailsModel.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/MetadataRunner.h"
#include "ui/library/Trash.h"

#include "ui/editing/BulkTrackInfoDialogModel.h"

#include "UiBenchSupport.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryWriter.h"
#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriter.h"
#include "media/AudioTagWriting.h"
#include "media/LibraryScanner.h"

#include "../PeakMemory.h"
#include "../database/LargeLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using bench::NoTagWrites;
using bench::NoTrash;
using bench::StallProbe;

namespace fs = std::filesystem;

// The fonts need a GUI application; another benchmark of this binary may have made one.
void guiApp() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
        FontRegistry::registerAll();
    }
}

double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <class Done> void spinUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / "vorrata-editing-bench";
        fs::create_directories(made);
        return made;
    }();
    return folder;
}

// A 1000 × 1000 background as crops are, written once.
const std::string& backgroundFile() {
    static const std::string path = [] {
        QImage image(1000, 1000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1000, 1000);
        gradient.setColorAt(0, QColor(40, 10, 90));
        gradient.setColorAt(1, QColor(250, 120, 30));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        const fs::path file = benchFolder() / "background.jpg";
        image.save(QString::fromStdString(file.string()), "JPEG", 90);
        return file.string();
    }();
    return path;
}

// A 6000 × 4000 photo-like JPEG, written once.
const std::string& bigPhoto() {
    static const std::string path = [] {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 6000, 4000);
        gradient.setColorAt(0, QColor(20, 60, 120));
        gradient.setColorAt(1, QColor(220, 200, 90));
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i) {
            painter.fillRect((i * 173) % 6000, (i * 311) % 4000, 90, 60,
                             QColor::fromHsv((i * 37) % 360, 180, 220));
        }
        painter.end();
        const fs::path file = benchFolder() / "photo-6000x4000.jpg";
        image.save(QString::fromStdString(file.string()), "JPEG", 90);
        return file.string();
    }();
    return path;
}

Playlist customPlaylist() {
    Playlist playlist{};
    playlist.id = "bench-playlist";
    playlist.name = "Late Night Drive";
    playlist.coverBgPath = backgroundFile();
    playlist.coverFont = "OXANIUM";
    playlist.coverFontColor = "#FFD600";
    playlist.coverShadow = true;
    playlist.titleStyle = CoverTitleStyle::standard();
    return playlist;
}

// The background decoded once at each size asked for, as the shared artwork cache holds it
// while the user drags: a drag step finds it there rather than scaling it again.
PlaylistCover::ImageSource cachedBackground() {
    const QImage decoded(QString::fromStdString(backgroundFile()));
    auto sized = std::make_shared<std::map<int64_t, QImage>>();
    return [decoded, sized](const std::string&, int64_t pixels) {
        auto found = sized->find(pixels);
        if (found == sized->end()) {
            found = sized->emplace(pixels, decoded.scaled(static_cast<int>(pixels),
                                                          static_cast<int>(pixels),
                                                          Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation))
                        .first;
        }
        return found->second;
    };
}

void BM_CustomCoverRender(benchmark::State& state) {
    guiApp();
    const Playlist playlist = customPlaylist();
    const auto images = cachedBackground();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlaylistCover::render(playlist, 300, 2, images));
    }
}
// The painter hands large fills to helper threads; their time counts, as on one core.
BENCHMARK(BM_CustomCoverRender)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// One change of the title drag as the view runs it: the snapped place into the sheet's field,
// then the preview's render of the cover the field now describes.
void BM_TitleDragStep(benchmark::State& state) {
    guiApp();
    PlaylistDetailsModel details;
    details.setPlaylistValue(customPlaylist());
    CoverEditorModel editor;
    editor.setDetails(&details);
    const auto images = cachedBackground();
    int step = 0;
    for (auto _ : state) {
        const double x = 20 + (step * 7) % 260;
        const double y = 20 + (step * 13) % 260;
        ++step;
        editor.dragTitle(x, y, false);
        benchmark::DoNotOptimize(PlaylistCover::render(editor.preview().value, 300, 2, images));
    }
}
BENCHMARK(BM_TitleDragStep)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// A dropped 6000 × 4000 JPEG until crop mode shows it.
void BM_CropDropToCropMode(benchmark::State& state) {
    guiApp();
    const QString photo = QString::fromStdString(bigPhoto());
    PlaylistDetailsModel details;
    details.setPlaylistValue(customPlaylist());
    CoverEditorModel editor;
    editor.setDetails(&details);
    double stall = 0;
    for (auto _ : state) {
        StallProbe probe;
        probe.start();
        editor.acceptFile(photo);
        spinUntil([&] { return editor.isCropping(); });
        stall = std::max(stall, probe.stop());
        state.PauseTiming();
        editor.cancelCrop();
        state.ResumeTiming();
    }
    state.counters["gui_stall_ms"] = stall;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_CropDropToCropMode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// "Apply Crop" at zoom 2 until the preview has rendered the new background.
void BM_ApplyCropToPreview(benchmark::State& state) {
    guiApp();
    const QString photo = QString::fromStdString(bigPhoto());
    PlaylistDetailsModel details;
    details.setPlaylistValue(customPlaylist());
    CoverEditorModel editor;
    editor.setDetails(&details);
    editor.setCropFolder(benchFolder() / "crops");
    double stall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.acceptFile(photo);
        spinUntil([&] { return editor.isCropping(); });
        editor.setZoom(2);
        editor.panBy(40, -30);
        const auto before = details.coverBgPath();
        state.ResumeTiming();
        StallProbe probe;
        probe.start();
        editor.applyCrop();
        spinUntil([&] { return details.coverBgPath() != before; });
        // The preview decodes the new file as the artwork loader does and draws the cover.
        const Playlist shown = editor.preview().value;
        const QImage decoded(QString::fromStdString(*shown.coverBgPath));
        benchmark::DoNotOptimize(
            PlaylistCover::render(shown, 300, 2, [&](const std::string&, int64_t pixels) {
                return decoded.scaled(static_cast<int>(pixels), static_cast<int>(pixels),
                                      Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }));
        stall = std::max(stall, probe.stop());
    }
    state.counters["gui_stall_ms"] = stall;
    state.counters["peak_rss_MiB"] = peakRssMiB();
    fs::remove_all(benchFolder() / "crops");
}
BENCHMARK(BM_ApplyCropToPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

struct LoadedLibrary {
    LargeLibrary file{fillLargeLibrary};
    NoTagWrites tags;
    NoTrash trash;
    std::shared_ptr<DatabaseOwner> owner;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<MetadataRunner> runner;
};

LoadedLibrary& largeLibrary() {
    static LoadedLibrary* loaded = [] {
        auto* made = new LoadedLibrary();
        made->owner = std::make_shared<DatabaseOwner>(made->file.path());
        made->model = std::make_unique<LibraryModel>(std::make_shared<DatabaseOwner>(made->file.path()));
        made->runner = std::make_unique<MetadataRunner>(made->owner, *made->model, made->tags,
                                                        made->trash,
                                                        [] { return int64_t{1800000000000}; });
        made->model->startReload();
        spinUntil([&] { return !made->model->albums().empty(); });
        return made;
    }();
    return *loaded;
}

double percentile95(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(0.95 * static_cast<double>(samples.size() - 1))];
}

// Album info: created, pointed at an album, loaded, until its row is in.
void BM_OpenAlbumInfo(benchmark::State& state) {
    guiApp();
    LoadedLibrary& library = largeLibrary();
    std::vector<double> samples;
    double stall = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            StallProbe probe;
            probe.start();
            QElapsedTimer clock;
            clock.start();
            AlbumInfoDialogModel sheet;
            sheet.setRunner(library.runner.get());
            sheet.setAlbumId(QString::fromStdString(largeAlbumKey(i * 47 % kLargeAlbums)));
            bool loaded = false;
            QObject::connect(&sheet, &AlbumInfoDialogModel::loadEnded, [&] { loaded = true; });
            sheet.load();
            spinUntil([&] { return loaded; });
            samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            stall = std::max(stall, probe.stop());
        }
    }
    state.counters["p95_ms"] = percentile95(samples);
    state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(BM_OpenAlbumInfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Track info: created, pointed at a song, loaded, until its fields and lyrics line are in.
void BM_OpenTrackInfo(benchmark::State& state) {
    guiApp();
    LoadedLibrary& library = largeLibrary();
    std::vector<double> samples;
    double stall = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            StallProbe probe;
            probe.start();
            QElapsedTimer clock;
            clock.start();
            TrackInfoDialogModel sheet;
            sheet.setRunner(library.runner.get());
            sheet.setSongId(QString::fromStdString(largeSongKey(i * 997 % kLargeSongs)));
            bool loaded = false;
            bool lyrics = false;
            QObject::connect(&sheet, &TrackInfoDialogModel::loadEnded, [&] { loaded = true; });
            QObject::connect(&sheet, &TrackInfoDialogModel::lyricsStateChanged,
                             [&] { lyrics = true; });
            sheet.load();
            spinUntil([&] { return loaded && lyrics; });
            samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            stall = std::max(stall, probe.stop());
        }
    }
    state.counters["p95_ms"] = percentile95(samples);
    state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(BM_OpenTrackInfo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---------------------------------------------------------------------------------------------
// Bulk edit of real files

constexpr size_t kBulkSongs = 1000;

void runOrThrow(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// The music folder make_library.py made: given, or made once per run. 1,180 files leave at
// least 1,000 readable songs that are not WAV (every eighth file is, and a few are broken).
const fs::path& bulkOriginals() {
    static const fs::path folder = [] {
        if (const char* given = std::getenv("VORRATA_EDIT_LIBRARY")) {
            return fs::path(given) / "music";
        }
        const fs::path root = benchFolder() / "bulk-library";
        if (!fs::exists(root / "music")) {
            fs::remove_all(root);
            runOrThrow("/usr/bin/python3 " VORRATA_BENCH_MEDIA_DIR "/make_library.py '" +
                       root.string() + "' 1180");
        }
        return root / "music";
    }();
    return folder;
}

using SteadyTime = std::chrono::steady_clock::time_point;

double msBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The real writer, with the time of every write by the file's extension and the ends of the
// stage. Called on the queue's worker; read once the save has ended.
class TimedTagWrites final : public AudioTagWriting {
public:
    struct Format {
        int files = 0;
        double ms = 0;
    };

    void write(const TagFields& fields, const fs::path& file) const override {
        const SteadyTime start = std::chrono::steady_clock::now();
        bool written = false;
        try {
            mWriter.write(fields, file);
            written = true;
        } catch (...) {
            note(file, start, written);
            throw;
        }
        note(file, start, written);
    }

    [[nodiscard]] SteadyTime firstStart() const {
        const std::lock_guard lock(mMutex);
        return mFirstStart;
    }
    [[nodiscard]] SteadyTime lastEnd() const {
        const std::lock_guard lock(mMutex);
        return mLastEnd;
    }
    [[nodiscard]] std::map<std::string, Format> formats() const {
        const std::lock_guard lock(mMutex);
        return mFormats;
    }
    [[nodiscard]] int failures() const {
        const std::lock_guard lock(mMutex);
        return mFailures;
    }

private:
    void note(const fs::path& file, SteadyTime start, bool written) const {
        const SteadyTime end = std::chrono::steady_clock::now();
        const std::lock_guard lock(mMutex);
        if (mFirstStart == SteadyTime{}) {
            mFirstStart = start;
        }
        mLastEnd = end;
        if (!written) {
            ++mFailures;
            return;
        }
        Format& format = mFormats[file.extension().string()];
        ++format.files;
        format.ms += msBetween(start, end);
    }

    AudioTagWriter mWriter;
    mutable std::mutex mMutex;
    mutable SteadyTime mFirstStart{};
    mutable SteadyTime mLastEnd{};
    mutable std::map<std::string, Format> mFormats;
    mutable int mFailures = 0;
};

bool isWritableKind(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    return extension == ".mp3" || extension == ".flac" || extension == ".m4a";
}

// The same three-field edit by mutagen, one interpreter over the list of files: per extension
// the files and seconds, then the interpreter's peak resident memory in MiB.
const char* const kMutagenEdit = R"PY(
import os, resource, sys, time
from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TCON, TDRC
from mutagen.mp4 import MP4
album, genre, year = sys.argv[2], sys.argv[3], sys.argv[4]
totals = {}
for line in open(sys.argv[1], encoding="utf-8"):
    path = line.rstrip("\n")
    ext = os.path.splitext(path)[1].lower()
    start = time.perf_counter()
    if ext == ".mp3":
        tags = ID3(path)
        tags.setall("TALB", [TALB(encoding=3, text=album)])
        tags.setall("TCON", [TCON(encoding=3, text=genre)])
        tags.setall("TDRC", [TDRC(encoding=3, text=year)])
        tags.delall("TYER")
        tags.save(path)
    elif ext == ".flac":
        tags = FLAC(path)
        tags["ALBUM"] = album; tags["GENRE"] = genre; tags["DATE"] = year
        tags.save()
    else:
        tags = MP4(path)
        tags["\xa9alb"] = album; tags["\xa9gen"] = genre; tags["\xa9day"] = year
        tags.save()
    files, seconds = totals.get(ext, (0, 0.0))
    totals[ext] = (files + 1, seconds + time.perf_counter() - start)
for ext, (files, seconds) in sorted(totals.items()):
    print(ext, files, seconds)
print("peak", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)
)PY";

// Runs the mutagen edit over `files` and adds its counters: ms per file per format, the whole
// run and the interpreter's peak.
void mutagenBeside(benchmark::State& state, const fs::path& folder,
                   const std::vector<fs::path>& files) {
    const fs::path script = folder / "edit.py";
    const fs::path list = folder / "files.txt";
    std::ofstream(script) << kMutagenEdit;
    {
        std::ofstream out(list);
        for (const fs::path& file : files) {
            out << file.string() << "\n";
        }
    }
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + list.string() +
                                "' 'Bulk Edit Album' Jazz 2001";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return;
    }
    char extension[16] = {};
    int count = 0;
    double seconds = 0;
    double all = 0;
    while (std::fscanf(pipe, "%15s", extension) == 1) {
        if (std::string(extension) == "peak") {
            double peak = 0;
            if (std::fscanf(pipe, "%lf", &peak) == 1) {
                state.counters["mutagen_peak_rss_MiB"] = peak;
            }
            break;
        }
        if (std::fscanf(pipe, "%d %lf", &count, &seconds) != 2) {
            break;
        }
        all += seconds;
        state.counters["mutagen_ms_per_" + std::string(extension + 1)] =
            seconds * 1000.0 / count;
    }
    ::pclose(pipe);
    state.counters["mutagen_total_ms"] = all * 1000.0;
}

void BM_BulkEditRealFiles(benchmark::State& state) {
    guiApp();
    const fs::path originals = bulkOriginals();
    const fs::path work = benchFolder() / "bulk-run";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(work);
        fs::create_directories(work / "home" / ".vorrata");
        fs::copy(originals, work / "music", fs::copy_options::recursive);
        const fs::path database = work / "home" / ".vorrata" / "vorrata.db";
        {
            DesktopLibraryWriter writer(database.string());
            AVAudioMetadataReader reader;
            LibraryScanner(reader, work / "home" / ".vorrata" / "art")
                .scanInto(writer, {work / "music"});
            writer.setMusicDirectories({(work / "music").string()});
        }
        TimedTagWrites tags;
        NoTrash trash;
        auto owner = std::make_shared<DatabaseOwner>(database.string());
        LibraryModel library(owner);
        MetadataRunner runner(owner, library, tags, trash, [] { return int64_t{1800000000000}; });
        library.startReload();
        spinUntil([&] { return !library.tracks().empty(); });
        QStringList ids;
        std::vector<fs::path> files;
        for (const Track& track : library.tracks()) {
            if (ids.size() < static_cast<qsizetype>(kBulkSongs) && isWritableKind(track.filePath)) {
                ids.push_back(QString::fromStdString(track.id));
                files.push_back(fs::relative(track.filePath, work / "music"));
            }
        }
        if (files.size() < kBulkSongs) {
            state.SkipWithError("the library has fewer than 1,000 MP3, FLAC and M4A songs");
            state.ResumeTiming();
            break;
        }
        BulkTrackInfoDialogModel sheet;
        sheet.setRunner(&runner);
        sheet.setSongIds(ids);
        const std::pair<int, const char*> edits[] = {{2, "Bulk Edit Album"}, {3, "Jazz"},
                                                    {5, "2001"}};
        for (const auto& [field, text] : edits) {
            sheet.toggle(field);
            sheet.setValue(field, QString::fromUtf8(text));
        }
        bool closed = false;
        SteadyTime closedAt{};
        QObject::connect(&sheet, &BulkTrackInfoDialogModel::closeRequested, [&] {
            closedAt = std::chrono::steady_clock::now();
            closed = true;
        });
        bench::resetPeak();
        StallProbe probe;
        probe.start();
        state.ResumeTiming();

        const SteadyTime saved = std::chrono::steady_clock::now();
        sheet.save();
        spinUntil([&] { return closed; });

        state.PauseTiming();
        const double stall = probe.stop();
        const double peak = bench::peakMiB();
        const auto pending = DesktopLibraryWriter(database.string()).pendingTagWrites();
        int written = 0;
        for (const auto& [extension, format] : tags.formats()) {
            written += format.files;
            state.counters["ms_per_" + extension.substr(1)] = format.ms / format.files;
            state.counters[extension.substr(1) + "_files"] = format.files;
        }
        if (tags.failures() > 0 || !pending.empty() || written != static_cast<int>(kBulkSongs)) {
            state.SkipWithError("not every file was written");
            state.ResumeTiming();
            break;
        }
        const double stage = msBetween(tags.firstStart(), tags.lastEnd());
        state.counters["database_ms"] = msBetween(saved, tags.firstStart());
        state.counters["tag_stage_ms"] = stage;
        state.counters["tag_stage_ms_per_file"] = stage / static_cast<double>(written);
        state.counters["reload_ms"] = msBetween(tags.lastEnd(), closedAt);
        state.counters["database_and_reload_ms"] =
            msBetween(saved, tags.firstStart()) + msBetween(tags.lastEnd(), closedAt);
        state.counters["total_ms"] = msBetween(saved, closedAt);
        state.counters["gui_stall_ms"] = stall;
        state.counters["gui_stall_ended_at_ms"] = probe.longestEndedMs();
        state.counters["gui_stall_cpu_ms"] = probe.longestCpuMs();
        state.counters["peak_rss_MiB"] = peak;

        // The same files as they were, for mutagen.
        fs::remove_all(work / "music");
        fs::copy(originals, work / "music", fs::copy_options::recursive);
        std::vector<fs::path> fresh;
        for (const fs::path& file : files) {
            fresh.push_back(work / "music" / file);
        }
        mutagenBeside(state, work, fresh);
        state.ResumeTiming();
    }
    fs::remove_all(work);
}
BENCHMARK(BM_BulkEditRealFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace vorrata
