#!/usr/bin/env bash
# Rebuilds the seeds of the tag-writer fuzz targets: tiny real files from ffmpeg plus a few
# hand-built layouts. Each seed is one field-choice byte followed by the file.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make() { # make <out> <ffmpeg output options...>
    local out="$1"; shift
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=d=0.05" -f lavfi -i "color=c=red:s=8x8:d=1" \
        -map 0:a "$@" -metadata title="Seed" -metadata artist="Artist" -metadata album="Album" \
        -metadata track="3/9" -metadata date="2001" -metadata comment="kept" "$work/$out"
}
cover=(-map 1:v -frames:v 1 -c:v mjpeg -disposition:v attached_pic)
make a.flac -c:a flac "${cover[@]}"
make b.flac -c:a flac
make a.mp3 -c:a libmp3lame -id3v2_version 3 "${cover[@]}"
make b.mp3 -c:a libmp3lame -id3v2_version 4
make a.m4a -c:a aac "${cover[@]}"
make b.m4a -c:a aac -movflags +faststart

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
def ss(n): return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])
def tag(version, flags, body): return b"ID3" + bytes([version, 0, flags]) + ss(len(body)) + body
def f23(i, body, flags=b"\0\0"): return i + struct.pack(">I", len(body)) + flags + body
def f24(i, body, flags=b"\0\0"): return i + ss(len(body)) + flags + body
audio = b"\xff\xfb\x90\x64" + b"\0" * 40
open(f"{work}/unsync.mp3", "wb").write(tag(3, 0x80, b"PRIV" + struct.pack(">I", 4) + b"\0\0a\xff\0\xe0z") + audio)
open(f"{work}/exthdr.mp3", "wb").write(tag(3, 0x40, struct.pack(">I", 6) + b"\0" * 6 + f23(b"TIT2", b"\0Old") + f23(b"GEOB", b"zz", b"\0\x80")) + audio)
body = f24(b"TXXX", b"\x03k\0v") + f24(b"USLT", b"\x03eng\0words")
open(f"{work}/footer.mp3", "wb").write(tag(4, 0x50, ss(6) + b"\x01\0" + body) + b"3DI\x04\0\x50" + ss(len(body) + 6) + audio)
def blk(t, b, last=False): return bytes([t | (0x80 if last else 0)]) + len(b).to_bytes(3, "big") + b
def vc(items): 
    out = struct.pack("<I", 3) + b"old" + struct.pack("<I", len(items))
    for c in items: out += struct.pack("<I", len(c)) + c
    return out
open(f"{work}/blocks.flac", "wb").write(b"fLaC" + blk(0, b"\x11" * 34) + blk(3, b"\x22" * 18) + blk(2, b"APPLdata")
    + blk(4, vc([b"REPLAYGAIN_TRACK_GAIN=-3 dB", b"lyrics=A", b"TITLE=x"])) + blk(5, b"\x33" * 12)
    + blk(6, b"pic") + blk(1, b"\0" * 16, True) + b"\xff\xf8audio")
def atom(t, p): return struct.pack(">I", len(p) + 8) + t + p
stco = atom(b"stco", b"\0\0\0\0" + struct.pack(">II", 1, 200))
moov = atom(b"moov", atom(b"mvhd", b"\0" * 20) + atom(b"trak", atom(b"mdia", atom(b"minf", atom(b"stbl", stco))))
    + atom(b"udta", atom(b"meta", b"\0\0\0\0" + atom(b"ilst", atom(b"\xa9too", atom(b"data", b"\0\0\0\x01\0\0\0\0enc"))))))
open(f"{work}/handmade.m4a", "wb").write(atom(b"ftyp", b"M4A \0\0\0\0") + moov + atom(b"mdat", b"x" * 64))
# Tracks nested past the 64 levels any walk accepts, around a chunk offset table.
deep = stco
for _ in range(70):
    deep = atom(b"trak", deep)
open(f"{work}/deep.m4a", "wb").write(atom(b"ftyp", b"M4A \0\0\0\0") + atom(b"moov", atom(b"mvhd", b"\0" * 20) + deep)
    + atom(b"mdat", b"x" * 64))
PY

seed() { # seed <target> <choice byte as octal> <file>
    local dir="$here/$1/seeds"
    mkdir -p "$dir"
    { printf "\\$2"; cat "$work/$3"; } > "$dir/$3-$2"
}
for f in a.flac b.flac blocks.flac; do seed FLACTagWriterFuzz 017 "$f"; seed FLACTagWriterFuzz 000 "$f"; done
for f in a.mp3 b.mp3 unsync.mp3 exthdr.mp3 footer.mp3; do seed ID3TagWriterFuzz 017 "$f"; seed ID3TagWriterFuzz 000 "$f"; done
for f in a.m4a b.m4a handmade.m4a deep.m4a; do seed MP4TagWriterFuzz 017 "$f"; seed MP4TagWriterFuzz 000 "$f"; done

whole() { # whole <format byte as octal> <file>
    local dir="$here/TagWriteFuzz/seeds"
    mkdir -p "$dir"
    { printf "\\017\\$1"; cat "$work/$2"; } > "$dir/$2"
}
for f in a.flac blocks.flac; do whole 000 "$f"; done
for f in a.mp3 b.mp3 exthdr.mp3; do whole 001 "$f"; done
for f in a.m4a b.m4a handmade.m4a deep.m4a; do whole 002 "$f"; done
