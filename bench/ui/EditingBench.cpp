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

#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/editing/CoverEditorModel.h"
#include "ui/editing/TrackInfoDialogModel.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/PlaylistCoverRenderer.h"
#include "ui/playlists/PlaylistDetailsModel.h"
#include "ui/shell/LibraryModel.h"
#include "ui/shell/Trash.h"

#include "UiBenchSupport.h"
#include "media/AudioTagWriting.h"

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
#include <filesystem>
#include <map>
#include <memory>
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
    std::unique_ptr<LibraryModel> model;
};

LoadedLibrary& largeLibrary() {
    static LoadedLibrary* loaded = [] {
        auto* made = new LoadedLibrary();
        made->model = std::make_unique<LibraryModel>(made->file.path(), made->tags, made->trash,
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
            sheet.setLibrary(library.model.get());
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
            sheet.setLibrary(library.model.get());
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

} // namespace
} // namespace vorrata
