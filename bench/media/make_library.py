#!/usr/bin/python3
"""Makes a music library for the folder-scan benchmark: COUNT files in artist/album folders.

    make_library.py FOLDER COUNT [--discs N]
    make_library.py --small FOLDER COUNT

A realistic mix: MP3 with ID3v2.3 and ID3v2.4 tags, FLAC with Vorbis comments (pictures added
with metaflac), M4A with ilst atoms, and WAV; each album has a cover embedded in its songs,
names and tags use non-ASCII text, and a few files are broken (truncated, empty, or text
with an audio extension). Audio is made once per format with ffmpeg and copied, so a library
of thousands of files takes seconds; the tags are then written per file with mutagen.
The random choices use a fixed seed, so every run makes the same library. With --discs N every
Nth album is split over two discs (ID3 TPOS, FLAC DISCNUMBER, MP4 disk), its track numbers
starting again on the second disc; without it every album is one disc, as the scan benchmark
expects.

With --small the library is the large-collection case instead: one second per song, half FLAC
and half MP3 (ID3v2.4), text tags only, written with mutagen alone so that 100,000 files take a
few minutes rather than an hour.
"""

import os
import random
import shutil
import subprocess
import sys

from mutagen.flac import FLAC
from mutagen.id3 import APIC, ID3, TALB, TCON, TDRC, TIT2, TPE1, TPE2, TPOS, TRCK, TYER, USLT
from mutagen.mp4 import MP4, MP4Cover

FORMATS = ["mp3", "mp3", "flac", "m4a", "mp3", "flac", "m4a", "wav"]
ARTISTS = ["Ærlig Kunstner", "Sigur Ólafsson", "Мария Иванова", "東京オーケストラ",
           "Zoë & The Naïves", "Ñandú", "Plain Band", "The Quiet Ones"]
GENRES = ["Rock", "Jazz", "Électronique", "Folk", "Classical"]
SONGS_PER_ALBUM = 12


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True)


def templates(folder):
    # Five seconds of noise per format: real frame structure and realistic sizes.
    made = {}
    source = ["-f", "lavfi", "-i", "anoisesrc=d=5:a=0.2", "-ac", "2", "-ar", "44100"]
    for ext, codec in [("mp3", ["-c:a", "libmp3lame", "-b:a", "192k"]),
                       ("flac", ["-c:a", "flac"]),
                       ("m4a", ["-c:a", "aac", "-b:a", "160k"]),
                       ("wav", ["-c:a", "pcm_s16le"])]:
        path = os.path.join(folder, "template." + ext)
        ffmpeg(*source, *codec, path)
        made[ext] = path
    return made


def cover(folder, index):
    path = os.path.join(folder, "cover%d.jpg" % index)
    color = "0x%06X" % (random.randrange(0x1000000))
    ffmpeg("-f", "lavfi", "-i", "color=c=%s:s=500x500" % color, "-frames:v", "1", path)
    with open(path, "rb") as file:
        return path, file.read()


def tag_mp3(path, tags, art, version):
    id3 = ID3()
    id3.add(TIT2(encoding=3, text=tags["title"]))
    id3.add(TPE1(encoding=3, text=tags["artist"]))
    id3.add(TALB(encoding=3, text=tags["album"]))
    id3.add(TPE2(encoding=3, text=tags["albumartist"]))
    id3.add(TRCK(encoding=3, text=tags["track"]))
    if "disc" in tags:
        id3.add(TPOS(encoding=3, text=tags["disc"]))
    id3.add(TCON(encoding=3, text=tags["genre"]))
    if version == 3:
        id3.add(TYER(encoding=1, text=tags["year"]))
    else:
        id3.add(TDRC(encoding=3, text=tags["year"]))
    id3.add(USLT(encoding=3, lang="eng", desc="", text=tags["lyrics"]))
    id3.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=art))
    id3.save(path, v2_version=version)


def tag_flac(path, tags, art_path):
    flac = FLAC(path)
    flac["TITLE"] = tags["title"]
    flac["ARTIST"] = tags["artist"]
    flac["ALBUM"] = tags["album"]
    flac["ALBUMARTIST"] = tags["albumartist"]
    flac["TRACKNUMBER"] = tags["track"]
    if "disc" in tags:
        flac["DISCNUMBER"] = tags["disc"].split("/")[0]
    flac["GENRE"] = tags["genre"]
    flac["DATE"] = tags["year"]
    flac["LYRICS"] = tags["lyrics"]
    flac.save()
    subprocess.run(["metaflac", "--import-picture-from=" + art_path, path], check=True)


def tag_m4a(path, tags, art):
    mp4 = MP4(path)
    mp4["\xa9nam"] = tags["title"]
    mp4["\xa9ART"] = tags["artist"]
    mp4["\xa9alb"] = tags["album"]
    mp4["aART"] = tags["albumartist"]
    number = int(tags["track"].split("/")[0])
    mp4["trkn"] = [(number, SONGS_PER_ALBUM)]
    if "disc" in tags:
        disc, discs = tags["disc"].split("/")
        mp4["disk"] = [(int(disc), int(discs))]
    mp4["\xa9gen"] = tags["genre"]
    mp4["\xa9day"] = tags["year"]
    mp4["\xa9lyr"] = tags["lyrics"]
    mp4["covr"] = [MP4Cover(art, imageformat=MP4Cover.FORMAT_JPEG)]
    mp4.save()


def small_templates(folder):
    made = {}
    source = ["-f", "lavfi", "-i", "sine=f=440:d=1", "-ac", "2", "-ar", "44100"]
    for ext, codec in [("mp3", ["-c:a", "libmp3lame", "-b:a", "64k"]), ("flac", ["-c:a", "flac"])]:
        path = os.path.join(folder, "template." + ext)
        ffmpeg(*source, *codec, path)
        made[ext] = path
    return made


def main_small(folder, count):
    os.makedirs(folder, exist_ok=True)
    work = os.path.join(folder, ".work")
    os.makedirs(work, exist_ok=True)
    audio = small_templates(work)
    music = os.path.join(folder, "music")
    for index in range(count):
        album_index = index // SONGS_PER_ALBUM
        track = index % SONGS_PER_ALBUM + 1
        artist = "%s %d" % (ARTISTS[album_index % len(ARTISTS)], album_index // 100)
        album = "Álbum Número %d" % album_index
        album_folder = os.path.join(music, artist, album)
        if track == 1:
            os.makedirs(album_folder, exist_ok=True)
        ext = "flac" if index % 2 else "mp3"
        path = os.path.join(album_folder, "%02d Canción %d.%s" % (track, track, ext))
        shutil.copyfile(audio[ext], path)
        title = "Canción %d — %s" % (track, album)
        if ext == "mp3":
            id3 = ID3()
            id3.add(TIT2(encoding=3, text=title))
            id3.add(TPE1(encoding=3, text=artist))
            id3.add(TALB(encoding=3, text=album))
            id3.add(TRCK(encoding=3, text="%d/%d" % (track, SONGS_PER_ALBUM)))
            id3.add(TDRC(encoding=3, text=str(1960 + album_index % 60)))
            id3.save(path, v2_version=4)
        else:
            flac = FLAC(path)
            flac["TITLE"] = title
            flac["ARTIST"] = artist
            flac["ALBUM"] = album
            flac["TRACKNUMBER"] = str(track)
            flac["DATE"] = str(1960 + album_index % 60)
            flac.save()
    shutil.rmtree(work)


def main():
    if sys.argv[1] == "--small":
        main_small(sys.argv[2], int(sys.argv[3]))
        return
    folder, count = sys.argv[1], int(sys.argv[2])
    discs_every = 0
    if len(sys.argv) > 4 and sys.argv[3] == "--discs":
        discs_every = int(sys.argv[4])
    random.seed(20261216)
    os.makedirs(folder, exist_ok=True)
    work = os.path.join(folder, ".work")
    os.makedirs(work, exist_ok=True)
    audio = templates(work)
    music = os.path.join(folder, "music")
    made = 0
    album_index = 0
    while made < count:
        artist = ARTISTS[album_index % len(ARTISTS)] + " " + str(album_index // len(ARTISTS))
        album = "Álbum Número %d" % album_index
        album_folder = os.path.join(music, artist, album)
        os.makedirs(album_folder, exist_ok=True)
        art_path, art = cover(work, album_index)
        year = str(1960 + album_index % 60)
        genre = GENRES[album_index % len(GENRES)]
        for track in range(1, SONGS_PER_ALBUM + 1):
            if made >= count:
                break
            ext = FORMATS[(album_index + track) % len(FORMATS)]
            name = "%02d Canción %d.%s" % (track, track, ext)
            path = os.path.join(album_folder, name)
            made += 1
            if made % 250 == 0:
                # A broken file now and then: truncated, empty, or not audio at all.
                kind = (made // 250) % 3
                if kind == 0:
                    shutil.copyfile(audio[ext], path)
                    with open(path, "r+b") as file:
                        file.truncate(200)
                elif kind == 1:
                    open(path, "wb").close()
                else:
                    with open(path, "w") as file:
                        file.write("not audio\n")
                continue
            shutil.copyfile(audio[ext], path)
            tags = {
                "title": "Canción %d — %s" % (track, album),
                "artist": artist if track % 4 else artist + " feat. Ünal",
                "album": album,
                "albumartist": artist,
                "track": "%d/%d" % (track, SONGS_PER_ALBUM),
                "genre": genre,
                "year": year,
                "lyrics": "Línea uno\nLínea dos de %d" % track,
            }
            if discs_every > 0 and (album_index + 1) % discs_every == 0:
                half = (SONGS_PER_ALBUM + 1) // 2
                disc = 1 if track <= half else 2
                tags["disc"] = "%d/2" % disc
                tags["track"] = "%d/%d" % (track - (disc - 1) * half, half)
            if ext == "mp3":
                tag_mp3(path, tags, art, 3 if album_index % 2 else 4)
            elif ext == "flac":
                tag_flac(path, tags, art_path)
            elif ext == "m4a":
                tag_m4a(path, tags, art)
        album_index += 1
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
