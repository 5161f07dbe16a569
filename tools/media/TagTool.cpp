// vorrata-tag read FILE: prints what the tag reader reads, as JSON.
// vorrata-tag write FILE field=value ... [--art IMAGE]: runs the real tag writer (dispatch,
// temporary file, re-read check, one-step replace); exits 1 with the typed error on failure,
// and says so when the file's format holds no tags the writer puts in.
#include "lib/openssl/Digest.h"
#include "media/AVAudioMetadataReader.h"
#include "media/AudioTagWriter.h"
#include "media/TagText.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

using namespace vorrata;

// Returns 2 as well as printing, so main can hand the result straight back as the exit status for
// a wrong command line, apart from the 1 it gives when a command fails.
int usage() {
    std::cerr << "usage: vorrata-tag read FILE\n"
                 "       vorrata-tag write FILE field=value ... [--art IMAGE]\n"
                 "fields: title artist album albumArtist composer genre year trackNumber "
                 "discNumber lyrics\n"
                 "a write replaces every field: fields not given are cleared, except lyrics\n"
                 "and artwork, which the file keeps unless given\n";
    return 2;
}

// An absent value is written as null instead of being left out, so the key still shows that the
// field was looked for. The ordered_json type keeps keys in the order they are put, which makes
// the order of the calls in readCommand the order of the output.
template <typename T>
void put(nlohmann::ordered_json& json, const char* key, const std::optional<T>& value) {
    json[key] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

int readCommand(const std::string& path) {
    AudioFileMetadata metadata = AVAudioMetadataReader().read(path);
    nlohmann::ordered_json json;
    put(json, "title", metadata.title);
    put(json, "artist", metadata.artist);
    put(json, "album", metadata.album);
    put(json, "albumArtist", metadata.albumArtist);
    put(json, "trackNumber", metadata.trackNumber);
    put(json, "discNumber", metadata.discNumber);
    put(json, "genre", metadata.genre);
    put(json, "composer", metadata.composer);
    put(json, "year", metadata.year);
    json["durationMs"] = metadata.durationMs;
    put(json, "bitrate", metadata.bitrate);
    put(json, "sampleRate", metadata.sampleRate);
    // The picture is reported by its size and digest, enough to compare it with another without
    // printing the bytes. With no picture, artworkBytes is null and artworkMd5 is missing from the
    // output altogether.
    if (metadata.artwork) {
        json["artworkBytes"] = metadata.artwork->size();
        json["artworkMd5"] = md5Hex(*metadata.artwork);
    } else {
        json["artworkBytes"] = nullptr;
    }
    put(json, "lyrics", metadata.lyrics);
    // Tag text can hold bytes that are not valid UTF-8, on which dump throws by default. The
    // replace handler prints a replacement character there, so one damaged tag does not hide the
    // rest.
    std::cout << json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

// An empty value means no number: "year=" yields nullopt, the same as not naming the field. Text
// that parseDecimalInteger turns down throws, and main reports the message and exits 1.
std::optional<int64_t> number(const std::string& field, const std::string& value) {
    if (value.empty()) {
        return std::nullopt;
    }
    auto parsed = parseDecimalInteger(value);
    if (!parsed) {
        throw std::invalid_argument(field + " must be a whole number: " + value);
    }
    return parsed;
}

// The arguments are read in full before the file is touched, so a bad field, number or picture
// path throws with the file as it was. When a field is named twice, the later value replaces the
// earlier one.
int writeCommand(const std::string& path, int argc, char** argv) {
    TagFields fields;
    // Starts at 3 because argv holds the program, the command and the path before the fields. With
    // nothing after the path the loop does not run, and the write goes ahead with a default
    // TagFields.
    for (int i = 3; i < argc; ++i) {
        std::string argument = argv[i];
        // A trailing --art with no path after it fails the second test and drops to the
        // field=value check, which rejects it for having no equals sign.
        if (argument == "--art" && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                throw std::runtime_error(std::string("cannot read ") + argv[i]);
            }
            fields.artwork = std::string(std::istreambuf_iterator<char>(in), {});
            continue;
        }
        // Splits at the first equals sign, so "title=a=b" sets the title to "a=b". An argument
        // such as "=x" gives an empty field name and ends as an unknown field.
        auto equals = argument.find('=');
        if (equals == std::string::npos) {
            throw std::invalid_argument("expected field=value: " + argument);
        }
        std::string field = argument.substr(0, equals);
        std::string value = argument.substr(equals + 1);
        if (field == "title")
            fields.title = value;
        else if (field == "artist")
            fields.artist = value;
        else if (field == "album")
            fields.album = value;
        else if (field == "albumArtist")
            fields.albumArtist = value;
        else if (field == "composer")
            fields.composer = value;
        else if (field == "genre")
            fields.genre = value;
        else if (field == "lyrics")
            fields.lyrics = value;
        else if (field == "year")
            fields.year = number(field, value);
        else if (field == "trackNumber")
            fields.trackNumber = number(field, value);
        else if (field == "discNumber")
            fields.discNumber = number(field, value);
        else
            throw std::invalid_argument("unknown field: " + field);
    }
    // Asked before the write so that a format without writable tags is reported as unchanged, with
    // exit status 0, instead of being announced as written.
    if (AudioTagWriter::leavesUntouched(path)) {
        std::cout << "unchanged: " << asciiLower(std::filesystem::path(path).extension().string())
                  << " files hold no tags Vorrata writes\n";
        return 0;
    }
    AudioTagWriter().write(fields, path);
    std::cout << "written " << path << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return usage();
    }
    std::string command = argv[1];
    try {
        // A read takes exactly one path, while a write takes the path and whatever follows it.
        // Commands that match neither test fall through to the usage text and status 2.
        if (command == "read" && argc == 3) {
            return readCommand(argv[2]);
        }
        if (command == "write") {
            return writeCommand(argv[2], argc, argv);
        }
    } catch (const std::exception& error) {
        std::cerr << "vorrata-tag: " << error.what() << "\n";
        return 1;
    }
    return usage();
}
