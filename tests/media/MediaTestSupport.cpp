/*
 * Gives the media tests their raw material and their independent judges. Atoms and files are
 * assembled from plain byte strings, while ffmpeg, ffprobe and the Python library mutagen run as
 * child processes to make images, write tags and read results back, so the code under test is not
 * checked only by itself. Most tool failures become exceptions that carry the tool's output. An
 * inotify wrapper records what happens to a watched path, collecting queued events when asked.
 */
#include "MediaTestSupport.h"

#include "lib/openssl/Digest.h"
#include "support/Process.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <sys/inotify.h>
#include <unistd.h>

namespace vorrata::test {
namespace {

// Debian's interpreter, which has python3-mutagen, whatever python3 comes first in PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Prints one JSON object in the same shape for FLAC, MP4 and ID3 files, or null if mutagen does
// not recognise the file. Absent fields stay null, and only the first value of a field is
// reported. An MP4 track or disc is the number without its total, whereas the other formats give
// the stored text. A picture's type is the picture kind in FLAC and ID3 but the image format code
// in MP4.
constexpr const char* kReadScript = R"PY(
import hashlib, json, sys
import mutagen
from mutagen.id3 import ID3
from mutagen.flac import FLAC
from mutagen.mp4 import MP4
path = sys.argv[1]
f = mutagen.File(path)
out = {k: None for k in ["title", "artist", "album", "albumartist", "composer", "genre",
                         "date", "track", "disc", "lyrics"]}
out["pictures"] = []
out["keys"] = []
def pic(data, mime, kind):
    out["pictures"].append({"mime": mime, "md5": hashlib.md5(data).hexdigest(), "type": kind,
                            "head": data[:4].hex()})
if f is None:
    print(json.dumps(None)); sys.exit(0)
tags = f.tags
if isinstance(f, FLAC):
    out["keys"] = [k for k, v in (tags or [])]
    names = {"title": "title", "artist": "artist", "album": "album",
             "albumartist": "albumartist", "composer": "composer", "genre": "genre",
             "date": "date", "track": "tracknumber", "disc": "discnumber", "lyrics": "lyrics"}
    for k, n in names.items():
        if tags is not None and n in tags: out[k] = tags[n][0]
    for p in f.pictures: pic(p.data, p.mime, p.type)
elif isinstance(f, MP4):
    out["keys"] = list(tags.keys()) if tags else []
    names = {"title": "\xa9nam", "artist": "\xa9ART", "album": "\xa9alb", "albumartist": "aART",
             "composer": "\xa9wrt", "genre": "\xa9gen", "date": "\xa9day", "lyrics": "\xa9lyr"}
    for k, n in names.items():
        if tags is not None and n in tags: out[k] = tags[n][0]
    for k, n in {"track": "trkn", "disc": "disk"}.items():
        if tags is not None and n in tags: out[k] = str(tags[n][0][0])
    for c in (tags or {}).get("covr", []):
        pic(bytes(c), "image/png" if c.imageformat == 14 else "image/jpeg", c.imageformat)
elif tags is not None and hasattr(tags, "getall"):
    out["keys"] = [fr.HashKey for fr in tags.values()]
    out["version"] = "2.%d" % tags.version[1]
    names = {"title": "TIT2", "artist": "TPE1", "album": "TALB", "albumartist": "TPE2",
             "composer": "TCOM", "genre": "TCON", "date": "TDRC", "track": "TRCK", "disc": "TPOS"}
    for k, n in names.items():
        fr = tags.getall(n)
        if fr: out[k] = str(fr[0].text[0])
    uslt = tags.getall("USLT")
    if uslt: out["lyrics"] = uslt[0].text
    for p in tags.getall("APIC"): pic(p.data, p.mime, int(p.type))
print(json.dumps(out))
)PY";

// Takes the path, a JSON object of tags and the ID3 version. Tag values must be strings, since the
// MP4 branch splits track and disc at the slash: 3/10 is stored as number 3 with total 0. The
// picture entry is a file path and is removed first, so that the loops over the tags do not take
// it for a text field. ID3 text is written as UTF-8 for version 4 and as UTF-16 otherwise, because
// ID3v2.3 has no UTF-8.
constexpr const char* kWriteScript = R"PY(
import json, sys
import mutagen
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TPE2, TCOM, TCON, TDRC, TRCK, TPOS, USLT, APIC, ID3NoHeaderError
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover
path, tags, version = sys.argv[1], json.loads(sys.argv[2]), int(sys.argv[3])
picture = None
if "picture" in tags:
    picture = open(tags.pop("picture"), "rb").read()
png = picture is not None and picture[:4] == b"\x89PNG"
f = mutagen.File(path)
if isinstance(f, FLAC):
    names = {"track": "tracknumber", "disc": "discnumber"}
    for k, v in tags.items(): f[names.get(k, k)] = v
    if picture is not None:
        p = Picture(); p.type = 3; p.mime = "image/png" if png else "image/jpeg"; p.data = picture
        f.add_picture(p)
    f.save()
elif isinstance(f, MP4):
    names = {"title": "\xa9nam", "artist": "\xa9ART", "album": "\xa9alb", "albumartist": "aART",
             "composer": "\xa9wrt", "genre": "\xa9gen", "date": "\xa9day", "lyrics": "\xa9lyr"}
    if f.tags is None: f.add_tags()
    for k, v in tags.items():
        if k in ("track", "disc"): f.tags["trkn" if k == "track" else "disk"] = [(int(v.split("/")[0]), 0)]
        else: f.tags[names[k]] = [v]
    if picture is not None:
        f.tags["covr"] = [MP4Cover(picture, MP4Cover.FORMAT_PNG if png else MP4Cover.FORMAT_JPEG)]
    f.save()
else:
    try: t = ID3(path)
    except ID3NoHeaderError: t = ID3()
    frames = {"title": TIT2, "artist": TPE1, "album": TALB, "albumartist": TPE2, "composer": TCOM,
              "genre": TCON, "date": TDRC, "track": TRCK, "disc": TPOS}
    for k, v in tags.items():
        if k == "lyrics": t.add(USLT(encoding=3, lang="eng", desc="", text=v))
        else: t.add(frames[k](encoding=3 if version == 4 else 1, text=[v]))
    if picture is not None:
        t.add(APIC(encoding=0, mime="image/png" if png else "image/jpeg", type=3, desc="", data=picture))
    t.save(path, v2_version=version)
)PY";

} // namespace

// Keeps the low 32 bits and drops the rest, so callers can pass a size_t or half of a 64-bit
// offset. For example, 400 becomes 00 00 01 90.
std::string be32(uint64_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The size field counts its own 8-byte header, so a payload of one byte gives size 9. The type
// must be exactly four bytes; this is not checked.
std::string mp4Atom(const std::string& type, const std::string& payload) {
    return be32(payload.size() + 8) + type + payload;
}

// Writes the headers from the outside in, computing each size from the levels still to come,
// instead of wrapping a growing string. That keeps half a million levels linear in time and free
// of recursion. With 2 levels, no prefix and a 16-byte inner atom, the sizes are 32 and 24. The
// prefix follows every header, for atoms that have fields before their children.
std::string nestedMp4Atoms(const std::string& type, size_t levels, const std::string& inner,
                           const std::string& prefix) {
    std::string out;
    out.reserve(levels * (8 + prefix.size()) + inner.size());
    for (size_t i = 0; i < levels; ++i) {
        out += be32((levels - i) * (8 + prefix.size()) + inner.size()) + type + prefix;
    }
    return out + inner;
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open also fails the write, so this one check covers both.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string ffprobeTitle(const std::filesystem::path& path) {
    auto result = runProcess({"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                              "default=noprint_wrappers=1:nokey=1", path.string()});
    // The options make ffprobe print the bare value, and only its first line is kept. Without a
    // newline, find returns npos and substr takes the whole output.
    return result.output.substr(0, result.output.find('\n'));
}

// Hashes the decoded samples, not the file, so the result should stay the same when only tags
// change. The map option selects audio streams alone; otherwise an embedded cover, which ffmpeg
// treats as video, could be included. The text is returned as printed, for comparing one call with
// another.
std::string decodedAudioMd5(const std::filesystem::path& path) {
    auto result = runProcess({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                              path.string(), "-map", "0:a", "-f", "md5", "-"});
    if (result.exitCode != 0) {
        throw std::runtime_error("ffmpeg cannot decode " + path.string() + ": " + result.output);
    }
    return result.output;
}

// The result is a JSON null for a file mutagen cannot identify; that is not an error here.
// Arguments after the script reach it from sys.argv[1] on.
nlohmann::json mutagenTags(const std::filesystem::path& path) {
    auto result = runProcess({kPython, "-c", kReadScript, path.string()});
    if (result.exitCode != 0) {
        throw std::runtime_error("mutagen cannot read " + path.string() + ": " + result.output);
    }
    return nlohmann::json::parse(result.output);
}

// The ID3 version matters only for files that are neither FLAC nor MP4. In an ID3 file without a
// tag, a new one is created.
void setMutagenTags(const std::filesystem::path& path, const nlohmann::json& tags, int id3Version) {
    auto result = runProcess(
        {kPython, "-c", kWriteScript, path.string(), tags.dump(), std::to_string(id3Version)});
    if (result.exitCode != 0) {
        throw std::runtime_error("mutagen cannot tag " + path.string() + ": " + result.output);
    }
}

std::vector<std::string> temporaryLeftovers(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Subfolders are not searched.
        if (name.rfind(".vr-", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// Makes a single 48x32 frame of one colour and returns its bytes; the file stays in the folder.
// The codec name doubles as the extension except for mjpeg. A repeated call with the same codec
// and colour overwrites the earlier file.
std::string makeImage(const std::filesystem::path& folder, const std::string& codec,
                      const std::string& color) {
    auto extension = codec == "mjpeg" ? std::string("jpg") : codec;
    auto path = folder / ("image-" + color + "." + extension);
    std::vector<std::string> args{
        "ffmpeg",    "-nostdin", "-hide_banner", "-loglevel", "error",
        "-y",        "-f",       "lavfi",        "-i",        "color=c=" + color + ":s=48x32:d=1",
        "-frames:v", "1",        "-c:v",         codec};
    if (codec == "mjpeg") {
        args.insert(args.end(), {"-pix_fmt", "yuvj420p"});
    }
    args.push_back(path.string());
    auto result = runProcess(args);
    if (result.exitCode != 0) {
        throw std::runtime_error("ffmpeg cannot make " + codec + " image: " + result.output);
    }
    return readBytes(path);
}

FileEvents::FileEvents(const std::filesystem::path& watched, uint32_t mask) {
    // Non-blocking mode lets events() stop at an empty queue instead of waiting for the next
    // event. Close-on-exec keeps the descriptor out of the programs the tests start.
    mFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mFd < 0 || ::inotify_add_watch(mFd, watched.c_str(), mask) < 0) {
        throw std::system_error(errno, std::generic_category(), "inotify " + watched.string());
    }
}

// Closing the inotify descriptor also removes its watch.
FileEvents::~FileEvents() {
    ::close(mFd);
}

// Drains the queue, so each call returns what has happened since the previous one. An empty queue
// makes read fail, and that ends the loop.
std::vector<FileEvents::Event> FileEvents::events() {
    std::vector<Event> events;
    // The records are read in place through a cast pointer, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(mFd, buffer, sizeof buffer);
        if (length <= 0) {
            return events;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The name is present only for events on an entry inside a watched folder. It is
            // padded with null bytes, and building the string from a pointer stops at the first of
            // them.
            events.push_back(
                {event->len > 0 ? std::string(event->name) : std::string(), event->mask});
            // Records vary in length: a 16-byte header plus len, which includes the padding. A len
            // of 16 therefore moves on by 32 bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace vorrata::test
