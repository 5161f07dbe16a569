#!/usr/bin/python3
"""Makes the scan benchmark's second kind of library: COUNT half-second songs, half FLAC and half
MP3, whose tags were laid out the way a desktop tagger writes them rather than the way
make_library.py's writer does.

    make_tagged_library.py FOLDER COUNT

MP3: an ID3v2.3 tag (text frames in UTF-16 with a byte-order mark where they are not Latin-1,
comment, user text frames for the release identifiers and the replay gain, encoder settings,
length, a unique file identifier) followed by 4 KiB of padding, then the audio, then an ID3v1
tag. FLAC: the stream information and seek table of the encoder, a Vorbis comment block with the
reference encoder's vendor string and two dozen fields, then an 8 KiB padding block. Folders
are "Artist/Year - Album", with no cover files.

The tag bytes are built here, not by a tagging library, so the layouts are the ones above and
not a library's defaults; 100,000 files take a couple of minutes. The choices are fixed, so
every run makes the same library.
"""

import os
import struct
import subprocess
import sys
import uuid

ARTISTS = ["Ærlig Kunstner", "Sigur Ólafsson", "Мария Иванова", "東京オーケストラ",
           "Zoë & The Naïves", "Ñandú", "Plain Band", "The Quiet Ones"]
GENRES = ["Rock", "Jazz", "Électronique", "Folk", "Classical"]
ID3V1_GENRES = {"Rock": 17, "Jazz": 8, "Folk": 80, "Classical": 32}
SONGS_PER_ALBUM = 12
MP3_PADDING = 4096
FLAC_PADDING = 8192
VENDOR = "reference libFLAC 1.3.4 20220220"


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True)


def templates(folder):
    made = {}
    source = ["-f", "lavfi", "-i", "sine=f=330:d=0.5", "-ac", "2", "-ar", "44100"]
    for ext, codec in [("mp3", ["-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "0",
                                "-write_id3v1", "0"]),
                       ("flac", ["-c:a", "flac"])]:
        path = os.path.join(folder, "template." + ext)
        ffmpeg(*source, *codec, "-map_metadata", "-1", path)
        with open(path, "rb") as file:
            made[ext] = file.read()
    return made


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def v23_text(text):
    try:
        return b"\x00" + text.encode("latin-1")
    except UnicodeEncodeError:
        return b"\x01" + text.encode("utf-16")  # with its byte-order mark


def v23_frame(name, body):
    return name.encode("ascii") + struct.pack(">I", len(body)) + b"\x00\x00" + body


def id3v23(tags, index):
    frames = [
        v23_frame("TIT2", v23_text(tags["title"])),
        v23_frame("TPE1", v23_text(tags["artist"])),
        v23_frame("TALB", v23_text(tags["album"])),
        v23_frame("TPE2", v23_text(tags["albumartist"])),
        v23_frame("TRCK", v23_text(tags["track"])),
        v23_frame("TPOS", v23_text("1/1")),
        v23_frame("TYER", v23_text(tags["year"])),
        v23_frame("TCON", v23_text(tags["genre"])),
        v23_frame("TLEN", v23_text("500")),
        v23_frame("TSSE", v23_text("LAME 3.100 -V2")),
        v23_frame("COMM", v23_text("")[:1] + b"eng" + b"\x00" +
                  v23_text("Ripped and tagged")[1:]),
    ]
    for description, value in [("MusicBrainz Album Id", tags["album_id"]),
                               ("MusicBrainz Artist Id", tags["artist_id"]),
                               ("replaygain_track_gain", "-6.54 dB"),
                               ("replaygain_track_peak", "0.988553"),
                               ("replaygain_album_gain", "-7.01 dB")]:
        frames.append(v23_frame("TXXX", b"\x00" + description.encode("latin-1") + b"\x00" +
                                value.encode("latin-1")))
    frames.append(v23_frame("UFID", b"http://musicbrainz.org\x00" +
                            uuid.UUID(int=index + 1).hex.encode("ascii")))
    body = b"".join(frames) + b"\x00" * MP3_PADDING
    return b"ID3\x03\x00\x00" + syncsafe(len(body)) + body


def id3v1(tags):
    def field(text, size):
        return text.encode("latin-1", "replace")[:size].ljust(size, b"\x00")
    track = int(tags["track"].split("/")[0])
    return (b"TAG" + field(tags["title"], 30) + field(tags["artist"], 30) +
            field(tags["album"], 30) + field(tags["year"], 4) + field("", 28) + b"\x00" +
            bytes([track, ID3V1_GENRES.get(tags["genre"], 12)]))


def flac_blocks(template):
    # The encoder's blocks, with what it wrote as tags and padding dropped.
    kept = []
    at = 4
    while True:
        header = template[at]
        length = int.from_bytes(template[at + 1:at + 4], "big")
        if header & 0x7F not in (1, 4):
            kept.append((header & 0x7F, template[at + 4:at + 4 + length]))
        at += 4 + length
        if header & 0x80:
            return kept, template[at:]


def flac_file(blocks, audio, tags):
    comments = [
        ("TITLE", tags["title"]), ("ARTIST", tags["artist"]), ("ALBUM", tags["album"]),
        ("ALBUMARTIST", tags["albumartist"]), ("TRACKNUMBER", tags["track"].split("/")[0]),
        ("TRACKTOTAL", str(SONGS_PER_ALBUM)), ("TOTALTRACKS", str(SONGS_PER_ALBUM)),
        ("DISCNUMBER", "1"), ("DISCTOTAL", "1"), ("DATE", tags["year"]),
        ("ORIGINALDATE", tags["year"]), ("GENRE", tags["genre"]),
        ("COMMENT", "Ripped and tagged"), ("ENCODER", VENDOR),
        ("MUSICBRAINZ_ALBUMID", tags["album_id"]), ("MUSICBRAINZ_ARTISTID", tags["artist_id"]),
        ("MUSICBRAINZ_TRACKID", tags["track_id"]), ("RELEASECOUNTRY", "XE"),
        ("RELEASESTATUS", "official"), ("RELEASETYPE", "album"), ("MEDIA", "CD"),
        ("REPLAYGAIN_TRACK_GAIN", "-6.54 dB"), ("REPLAYGAIN_TRACK_PEAK", "0.988553"),
        ("REPLAYGAIN_ALBUM_GAIN", "-7.01 dB"), ("REPLAYGAIN_ALBUM_PEAK", "0.999969"),
    ]
    vendor = VENDOR.encode("utf-8")
    body = struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", len(comments))
    for key, value in comments:
        entry = ("%s=%s" % (key, value)).encode("utf-8")
        body += struct.pack("<I", len(entry)) + entry
    out = [b"fLaC"]
    for kind, data in blocks:
        out.append(bytes([kind]) + len(data).to_bytes(3, "big") + data)
    out.append(bytes([4]) + len(body).to_bytes(3, "big") + body)
    out.append(bytes([0x80 | 1]) + FLAC_PADDING.to_bytes(3, "big") + b"\x00" * FLAC_PADDING)
    out.append(audio)
    return b"".join(out)


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    work = os.path.join(folder, ".work")
    os.makedirs(work, exist_ok=True)
    audio = templates(work)
    blocks, flac_audio = flac_blocks(audio["flac"])
    music = os.path.join(folder, "music")
    for index in range(count):
        album_index = index // SONGS_PER_ALBUM
        track = index % SONGS_PER_ALBUM + 1
        artist = "%s %d" % (ARTISTS[album_index % len(ARTISTS)], album_index // 100)
        year = str(1960 + album_index % 60)
        album = "Álbum Número %d" % album_index
        album_folder = os.path.join(music, artist, "%s - %s" % (year, album))
        if track == 1:
            os.makedirs(album_folder, exist_ok=True)
        title = "Canción %d — %s" % (track, album)
        tags = {
            "title": title, "artist": artist, "album": album, "albumartist": artist,
            "track": "%d/%d" % (track, SONGS_PER_ALBUM), "year": year,
            "genre": GENRES[album_index % len(GENRES)],
            "album_id": str(uuid.UUID(int=(album_index + 1) << 64)),
            "artist_id": str(uuid.UUID(int=(album_index // 100 + 1) << 32)),
            "track_id": str(uuid.UUID(int=index + 1)),
        }
        ext = "flac" if index % 2 else "mp3"
        path = os.path.join(album_folder, "%02d - Canción %d.%s" % (track, track, ext))
        if ext == "mp3":
            data = id3v23(tags, index) + audio["mp3"] + id3v1(tags)
        else:
            data = flac_file(blocks, flac_audio, tags)
        with open(path, "wb") as file:
            file.write(data)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    os.rmdir(work)


if __name__ == "__main__":
    main()
