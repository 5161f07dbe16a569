#!/usr/bin/python3
"""Makes a library of real-length songs for the folder-scan benchmark: COUNT files (about
0.8 MB each) in artist/album folders.

    make_real_library.py FOLDER COUNT

The mix a collection has: 40 % MP3 (constant and variable bit rate, ID3v2.3 and v2.4, some
with an ID3v1 tag at the end), 35 % FLAC, 20 % M4A AAC (half with the movie header before the
media data, half after it) and 5 % WAV; every song 5 to 20 seconds of noise over a tone. A third
of the albums carry a cover of 500 to 1000 pixels in every song, a third have a folder.jpg
beside their songs, and a third have no picture. A few files are broken (truncated, empty, or
text with an audio extension). Audio is made once per format, length and encoding and copied;
the tags are written per file with mutagen. The random choices use a fixed seed, so every run
makes the same library.
"""

import os
import random
import shutil
import sys

from mutagen.id3 import ID3

from make_library import ARTISTS, GENRES, SONGS_PER_ALBUM, ffmpeg, tag_flac, tag_m4a, tag_mp3

SECONDS = [5, 8, 12, 16, 20]
# (extension, variant, share in percent)
KINDS = [("mp3", "cbr", 20), ("mp3", "vbr", 20), ("flac", "", 35), ("m4a", "moov-first", 10),
         ("m4a", "moov-last", 10), ("wav", "", 5)]


def template(work, ext, variant, seconds):
    path = os.path.join(work, "t-%s-%s-%d.%s" % (ext, variant or "plain", seconds, ext))
    source = ["-f", "lavfi", "-i", "anoisesrc=d=%d:a=0.15" % seconds,
              "-f", "lavfi", "-i", "sine=f=%d:d=%d" % (220 + 55 * seconds, seconds),
              "-filter_complex", "amix=inputs=2", "-ac", "2", "-ar", "44100"]
    codec = {
        ("mp3", "cbr"): ["-c:a", "libmp3lame", "-b:a", "192k"],
        ("mp3", "vbr"): ["-c:a", "libmp3lame", "-q:a", "2"],
        ("flac", ""): ["-c:a", "flac"],
        ("m4a", "moov-first"): ["-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart"],
        ("m4a", "moov-last"): ["-c:a", "aac", "-b:a", "160k"],
        ("wav", ""): ["-c:a", "pcm_s16le"],
    }[(ext, variant)]
    ffmpeg(*source, *codec, path)
    return path


def cover(work, index):
    side = random.randrange(500, 1001)
    path = os.path.join(work, "cover%d.jpg" % index)
    color = "0x%06X" % random.randrange(0x1000000)
    ffmpeg("-f", "lavfi", "-i", "color=c=%s:s=%dx%d" % (color, side, side), "-vf",
           "noise=alls=40:allf=t", "-frames:v", "1", "-q:v", "3", path)
    with open(path, "rb") as file:
        return path, file.read()


def pick_kind(number):
    # Spread the shares evenly over the files: each kind takes its percent of every hundred.
    slot = number % 100
    for ext, variant, share in KINDS:
        if slot < share:
            return ext, variant
        slot -= share
    return KINDS[-1][0], KINDS[-1][1]


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    random.seed(20261224)
    work = os.path.join(folder, ".work")
    os.makedirs(work, exist_ok=True)
    templates = {}
    for ext, variant, _ in KINDS:
        for seconds in SECONDS:
            templates[(ext, variant, seconds)] = template(work, ext, variant, seconds)
    music = os.path.join(folder, "music")
    made = 0
    album_index = 0
    # Albums take their files' kinds in a shuffled order, so that no album is of one format.
    order = list(range(count))
    random.shuffle(order)
    while made < count:
        artist = ARTISTS[album_index % len(ARTISTS)] + " " + str(album_index // len(ARTISTS))
        album = "Álbum Número %d" % album_index
        album_folder = os.path.join(music, artist, album)
        os.makedirs(album_folder, exist_ok=True)
        pictured = album_index % 3
        art_path, art = cover(work, album_index) if pictured != 2 else (None, None)
        if pictured == 1:
            shutil.copyfile(art_path, os.path.join(album_folder, "folder.jpg"))
        year = str(1960 + album_index % 60)
        genre = GENRES[album_index % len(GENRES)]
        for track in range(1, SONGS_PER_ALBUM + 1):
            if made >= count:
                break
            ext, variant = pick_kind(order[made])
            seconds = random.choice(SECONDS)
            path = os.path.join(album_folder, "%02d Canción %d.%s" % (track, track, ext))
            made += 1
            if made % 300 == 0:
                kind = (made // 300) % 3
                if kind == 0:
                    shutil.copyfile(templates[(ext, variant, seconds)], path)
                    os.truncate(path, 700)
                elif kind == 1:
                    open(path, "wb").close()
                else:
                    with open(path, "w") as file:
                        file.write("not audio at all\n")
                continue
            shutil.copyfile(templates[(ext, variant, seconds)], path)
            tags = {
                "title": "Canción %d — %s" % (track, album),
                "artist": artist,
                "album": album,
                "albumartist": artist,
                "track": "%d/%d" % (track, SONGS_PER_ALBUM),
                "genre": genre,
                "year": year,
                "lyrics": "La la la\nLa la la la\n" * 4,
            }
            embedded = pictured == 0
            if ext == "mp3":
                version = 3 if track % 2 else 4
                tag_mp3(path, tags, art if embedded else b"", version)
                if track % 4 == 1:
                    ID3(path).save(path, v1=2, v2_version=version)
                if not embedded:
                    id3 = ID3(path)
                    id3.delall("APIC")
                    id3.save(path, v2_version=version)
            elif ext == "flac":
                if embedded:
                    tag_flac(path, tags, art_path)
                else:
                    from mutagen.flac import FLAC
                    flac = FLAC(path)
                    for key in ["title", "artist", "album", "albumartist", "genre", "lyrics"]:
                        flac[key.upper()] = tags[key]
                    flac["TRACKNUMBER"] = str(track)
                    flac["DATE"] = year
                    flac.save()
            elif ext == "m4a":
                tag_m4a(path, tags, art if embedded else b"")
                if not embedded:
                    from mutagen.mp4 import MP4
                    mp4 = MP4(path)
                    del mp4["covr"]
                    mp4.save()
        album_index += 1
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
