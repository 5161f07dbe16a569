// Rewriting the tags of a 40 MB FLAC and a 10 MB MP3 with a 500 KB cover, through the real
// writer (temporary file, re-read check, one-step replace), side by side with mutagen doing
// the same edit in the same run. Counters: peak resident memory of each process in MiB.
#include "media/AudioTagWriter.h"

#include "../PeakMemory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Times retagging one generated FLAC and one generated MP3, first with AudioTagWriter and then
// with mutagen, driven through a Python script. The four benchmarks share the files that inputs()
// makes with ffmpeg on its first call. writeTags edits those files in place, while mutagenTags
// works on a copy taken when it starts, so in registration order it copies a file that already
// carries the writer's tags. A failing ffmpeg command throws, and nothing here catches it.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// A file that cannot be opened gives an empty string, not an error, because the stream iterator is
// then at its end from the start.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Inputs {
    fs::path folder;
    fs::path flac;
    fs::path mp3;
    fs::path cover;
};

const Inputs& inputs() {
    // The static runs this lambda once, on the first call. The benchmarks reach it before their
    // timing loops, so making the files is not timed.
    static const Inputs made = [] {
        // mkdtemp overwrites the X characters in this buffer, so afterwards pattern holds the real
        // folder name used below.
        std::string pattern = (fs::temp_directory_path() / "vorrata-tagbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        Inputs in{pattern, fs::path(pattern) / "big.flac", fs::path(pattern) / "big.mp3",
                  fs::path(pattern) / "cover.png"};
        const std::string ffmpeg = "ffmpeg -nostdin -loglevel error -y ";
        // Noise does not compress, so the sizes are what a real file of that length has.
        run(ffmpeg + "-f lavfi -i anoisesrc=d=330:a=0.3 -ac 2 -ar 44100 -c:a flac " +
            in.flac.string());
        // At 320 kbit/s, 250 seconds come to 250 * 320000 / 8 = 10,000,000 bytes.
        run(ffmpeg +
            "-f lavfi -i anoisesrc=d=250:a=0.3 -ac 2 -ar 44100 -c:a libmp3lame -b:a 320k " +
            in.mp3.string());
        // nullsrc has no end of its own, so -frames:v 1 is what stops ffmpeg after one picture.
        // The quotes keep the shell from parsing the parentheses in the filter.
        run(ffmpeg +
            "-f lavfi -i \"nullsrc=s=460x460,geq=random(1)*255:random(1)*255:random(1)*255\" "
            "-frames:v 1 " +
            in.cover.string());
        std::fprintf(stderr, "inputs: flac %.1f MB, mp3 %.1f MB, cover %.0f KB\n",
                     fs::file_size(in.flac) / 1e6, fs::file_size(in.mp3) / 1e6,
                     fs::file_size(in.cover) / 1e3);
        return in;
    }();
    return made;
}

// Each benchmark resets the process's peak, so it reports its own high-water mark.
using vorrata::bench::peakMiB;
using vorrata::bench::resetPeak;

void writeTags(benchmark::State& state, const fs::path& file) {
    const std::string cover = readAll(inputs().cover);
    int round = 0;
    resetPeak();
    for (auto _ : state) {
        // Fields are initialised in order, so trackNumber sees the round that title has just
        // raised: the first edit writes "Title 1" and track 1.
        vorrata::TagFields fields{.title = "Title " + std::to_string(++round),
                                  .artist = "Artist",
                                  .album = "Album",
                                  .year = 2024,
                                  .trackNumber = round,
                                  .artwork = cover};
        vorrata::AudioTagWriter().write(fields, file);
    }
    state.counters["peak_MiB"] = peakMiB();
}

// The same edit by mutagen, timed inside one interpreter so its start-up is not counted.
void mutagenTags(benchmark::State& state, const fs::path& original, const char* kind) {
    const fs::path file = original.parent_path() / ("mutagen-" + original.filename().string());
    fs::copy_file(original, file, fs::copy_options::overwrite_existing);
    // sys.argv takes file, cover, kind and rounds in the order the command below passes them. The
    // cover is read before the clock starts, as in writeTags. The output is the seconds per edit,
    // then the peak, with ru_maxrss in KiB on Linux.
    const std::string script = std::string(R"PY(
import resource, sys, time
from mutagen.flac import FLAC, Picture
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, APIC
path, cover, kind, rounds = sys.argv[1], open(sys.argv[2], "rb").read(), sys.argv[3], int(sys.argv[4])
start = time.perf_counter()
for i in range(rounds):
    if kind == "flac":
        f = FLAC(path)
        f["title"] = "Title %d" % i; f["artist"] = "Artist"; f["album"] = "Album"
        f["date"] = "2024"; f["tracknumber"] = str(i)
        f.clear_pictures(); p = Picture(); p.type = 3; p.mime = "image/png"; p.data = cover
        f.add_picture(p); f.save()
    else:
        t = ID3(path)
        for frame in (TIT2(encoding=3, text="Title %d" % i), TPE1(encoding=3, text="Artist"),
                      TALB(encoding=3, text="Album"), TDRC(encoding=3, text="2024"),
                      TRCK(encoding=3, text=str(i))):
            t.setall(frame.FrameID, [frame])
        t.delall("APIC"); t.add(APIC(encoding=3, mime="image/png", type=3, desc="", data=cover))
        t.save(path, v2_version=4)
print((time.perf_counter() - start) / rounds, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0)
)PY");
    const fs::path scriptFile = original.parent_path() / "edit.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(scriptFile) << script;
    for (auto _ : state) {
        // The final 10 is the number of edits in one run, matching the ten iterations of the
        // writer's benchmarks.
        const std::string command = "/usr/bin/python3 " + scriptFile.string() + " " +
                                    file.string() + " " + inputs().cover.string() + " " + kind +
                                    " 10";
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = 0;
        double peak = 0;
        if (pipe == nullptr || std::fscanf(pipe, "%lf %lf", &seconds, &peak) != 2) {
            state.SkipWithError("mutagen did not run");
            if (pipe != nullptr) {
                ::pclose(pipe);
            }
            return;
        }
        ::pclose(pipe);
        // The script has already divided by its rounds: ten edits in 2 seconds arrive here as 0.2.
        state.SetIterationTime(seconds);
        state.counters["peak_MiB"] = peak;
    }
}

void BM_WriteFlac40MB(benchmark::State& state) {
    writeTags(state, inputs().flac);
}
void BM_WriteMp310MB(benchmark::State& state) {
    writeTags(state, inputs().mp3);
}
void BM_MutagenFlac40MB(benchmark::State& state) {
    mutagenTags(state, inputs().flac, "flac");
}
void BM_MutagenMp310MB(benchmark::State& state) {
    mutagenTags(state, inputs().mp3, "mp3");
}

BENCHMARK(BM_WriteFlac40MB)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MutagenFlac40MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_WriteMp310MB)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_MutagenMp310MB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
