"""A phone's side of pairing and syncing, against the program's real window and LAN server.

    phone_e2e.py SHOT SCAN SOURCE_DIR
    (VORRATA_PHONE_PICTURES=DIR keeps the window's pictures in DIR; VORRATA_PHONE_CLOCK_AHEAD=S
    plays a phone whose clock runs S seconds ahead of the desktop's)

Run by phone-e2e inside a network namespace whose LAN address is 192.0.2.10. It makes a small
library, scans it, holds the add-a-device page up with vorrata-shot under xvfb-run, reads the
pair link from the page's picture with zbarimg, checks the server's key against the link's pin
before the secret leaves, pairs, registers, reads the manifest, fetches a song in Apple Lossless
twice (sent converted to AAC both times) and pushes a phone's edits, then twice drains an outbox
a phone kept while away (ids as phones make them, names with a line break and a tab, some
215,000 values of reorders); the window's pictures (one per change, each printed with what it
shows) tell what the user saw.
"""

import base64
import contextlib
import hashlib
import http.client
import json
import os
import pathlib
import queue
import shutil
import signal
import sqlite3
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid

from cryptography import x509
from cryptography.hazmat.primitives import serialization

HOST = "192.0.2.10"
PORT = 8384
# Generous: the window runs under the address checker on a busy machine.
WAIT_S = 60
LOSSLESS_TITLE = "Lossless Noise"
# A phone's outbox after long away: this many reorders of a playlist of this many songs.
REORDERS = 22
ORDER_IDS = 9_800
# How far the phone's clock runs ahead of the desktop's, in milliseconds.
CLOCK_AHEAD_MS = int(float(os.environ.get("VORRATA_PHONE_CLOCK_AHEAD", "0")) * 1000)


def phone_now_ms():
    """The time as the phone's clock tells it, which stamps every edit it makes."""
    return int(time.time() * 1000) + CLOCK_AHEAD_MS


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def spki_pin(der_certificate):
    """The link's pin form of a certificate: SHA-256 of its SubjectPublicKeyInfo, base64url."""
    key = x509.load_der_x509_certificate(der_certificate).public_key()
    spki = key.public_bytes(serialization.Encoding.DER,
                            serialization.PublicFormat.SubjectPublicKeyInfo)
    return base64.urlsafe_b64encode(hashlib.sha256(spki).digest()).rstrip(b"=").decode()


class PinnedConnection(http.client.HTTPSConnection):
    """HTTPS whose server is trusted only when its key matches `pin`, checked at connect,
    before any request (and so any secret) is written."""

    def __init__(self, host, port, pin):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        # The server's certificate is its own; the pin is the trust.
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        super().__init__(host, port, context=context, timeout=WAIT_S)
        self.pin = pin

    def connect(self):
        super().connect()
        seen = spki_pin(self.sock.getpeercert(binary_form=True))
        if seen != self.pin:
            self.sock.close()
            raise ssl.SSLError("the server's key does not match the pair link's pin")


def fetch(pin, method, path, body=None, key=None):
    """The answer's status, content type and bytes."""
    connection = PinnedConnection(HOST, PORT, pin)
    headers = {"Content-Type": "application/json"}
    if key is not None:
        headers["Authorization"] = "Bearer " + key
    try:
        connection.request(method, path, None if body is None else json.dumps(body), headers)
        response = connection.getresponse()
        text = response.read()
    finally:
        connection.close()
    check(response.status == 200, f"{method} {path}: HTTP {response.status} {text[:200]!r}")
    return response.getheader("Content-Type"), text


def call(pin, method, path, body=None, key=None):
    return json.loads(fetch(pin, method, path, body, key)[1])


def audio_codec(data, work):
    """The codec ffprobe reads from the first audio stream of `data`."""
    path = os.path.join(work, "fetched")
    with open(path, "wb") as out:
        out.write(data)
    probed = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                             "stream=codec_name", "-of", "csv=p=0", path],
                            stdout=subprocess.PIPE, check=True, text=True)
    return probed.stdout.strip()


class HeldWindow:
    """vorrata-shot --hold: the window's pictures, one JSON line each, as they come."""

    def __init__(self, shot, home, out):
        # The GL driver under Xvfb leaves allocations the leak checker cannot name; the other
        # checks stay on. The software renderer would draw no glowing text. Qt's threaded
        # render loop can begin a frame on a window the quit is tearing down (a crash in
        # QRhi::beginFrame now and then); drawing on the main thread keeps this test on the
        # phone's side.
        env = dict(os.environ, HOME=home, ASAN_OPTIONS="detect_leaks=0:abort_on_error=1",
                   QSG_RENDER_LOOP="basic")
        env.pop("QT_QUICK_BACKEND", None)
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", shot, "--home", home,
             "--route", "devices", "--hold", "300", "--server-port", str(PORT),
             "--size", "1360x740", "--out", out],
            stdout=subprocess.PIPE, env=env, text=True)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.strip()
            if line.startswith("{"):
                self.lines.put(json.loads(line))
        self.lines.put(None)

    def wait_for(self, what, matches):
        """The first picture from now on whose line `matches`; its seconds since asked."""
        started = time.monotonic()
        while True:
            left = WAIT_S - (time.monotonic() - started)
            check(left > 0, f"the window never showed {what}; it showed {self.seen[-3:]}")
            try:
                line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            check(line is not None, f"the window ended before it showed {what}")
            self.seen.append(line)
            if matches(line):
                return line, time.monotonic() - started

    def quiet(self, seconds=3):
        """Waits until the window has taken no picture for `seconds`: the reloads that the
        last edits set off are done before the next step (or the quit) comes."""
        started = time.monotonic()
        while True:
            check(time.monotonic() - started < WAIT_S, "the window never settled")
            try:
                line = self.lines.get(timeout=seconds)
            except queue.Empty:
                return
            check(line is not None, "the window ended while it was to settle")
            self.seen.append(line)

    def _program(self):
        """The program's process under xvfb-run (its child), or None once it ended."""
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as comm:
                    name = comm.read().strip()
            except OSError:
                continue
            if int(fields[1]) == self.process.pid and name.startswith("vorrata-shot"):
                return int(entry)
        return None

    def close(self):
        """Asks the program to quit as the desktop would (SIGTERM); xvfb-run's status is its."""
        program = self._program()
        if program is not None:
            os.kill(program, signal.SIGTERM)
        try:
            return self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("the window did not quit on SIGTERM")


def read_link(png):
    decoded = subprocess.run(["zbarimg", "--quiet", "--raw", "-Sbinary", png],
                             stdout=subprocess.PIPE, check=False)
    check(decoded.returncode == 0, f"no code could be read from {png}")
    link = decoded.stdout.decode("utf-8").rstrip("\n")
    parsed = urllib.parse.urlsplit(link)
    check(parsed.scheme == "vorrata" and parsed.netloc == "pair", f"not a pair link: {link!r}")
    fields = dict(urllib.parse.parse_qsl(parsed.query))
    return fields


def make_library(source_dir, scan, work, home):
    music = os.path.join(work, "music")
    subprocess.run(["/usr/bin/python3", os.path.join(source_dir, "bench/media/make_library.py"),
                    music, "12"], check=True, stdout=subprocess.DEVNULL)
    # A song in Apple Lossless, which a phone that converts gets as AAC, as it gets FLAC.
    os.makedirs(os.path.join(music, "Lossless"))
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    "anoisesrc=d=3:a=0.2", "-ac", "2", "-ar", "44100", "-c:a", "alac",
                    "-metadata", "title=" + LOSSLESS_TITLE,
                    os.path.join(music, "Lossless", "lossless.m4a")], check=True)
    subprocess.run([scan, music], check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, HOME=home))
    database = None
    for root, _, files in os.walk(home):
        for name in files:
            if name == "vorrata.db":
                database = os.path.join(root, name)
    check(database is not None, "the scan made no library file")
    count = query(database, "SELECT COUNT(*) FROM songs")[0]
    check(int(count) > 0, "the scan found no songs")
    lossless = query(database, "SELECT mimeType FROM songs WHERE title = ?", (LOSSLESS_TITLE,))
    check(lossless == ["audio/mp4"], f"the lossless song is stored as {lossless!r}")
    return int(count), database


def query(database, sql, values=()):
    """The rows of `sql` in the library file, `values` bound: each row's columns as text (a NULL
    as nothing) joined by '|'."""
    uri = pathlib.Path(database).as_uri() + "?mode=ro"
    with contextlib.closing(sqlite3.connect(uri, uri=True, timeout=10)) as connection:
        return ["|".join("" if value is None else str(value) for value in row)
                for row in connection.execute(sql, values)]


def drain(pin, key, device_id, outbox):
    """Sends what is left of `outbox` as a phone does, forgetting what each receipt lists,
    until it is empty; the number of uploads."""
    left = list(outbox)
    uploads = 0
    while left:
        check(uploads < 10, f"{len(left)} edits are still in the outbox after {uploads} uploads")
        receipt = call(pin, "POST", "/edits/" + urllib.parse.quote(device_id), {"edits": left},
                       key)
        uploads += 1
        done = receipt["done"]
        check(done and done == [e["id"] for e in left[:len(done)]],
              f"upload {uploads} settled {done[:3]}, not the outbox's first edits")
        del left[:len(done)]
    return uploads


def outbox_journey(pin, key, device_id, songs, database, window, round_):
    """One outbox a phone kept while away, drained; checked in the library file, in the
    manifest and in the window's playlists."""
    stamp = [phone_now_ms()]

    def edit(kind, later_ms=1, **fields):
        stamp[0] += later_ms
        return {"id": "edit-" + str(uuid.uuid4()), "deviceId": device_id, "at": stamp[0],
                "type": kind, **fields}

    playlist_id = "playlist-" + str(uuid.uuid4())
    first, second, third = (song["id"] for song in songs[:3])
    renamed = f"Cut Mix renamed {round_}"
    outbox = [
        edit("createPlaylist", playlistId=playlist_id, name=f"Road\nTrip {round_}"),
        edit("addToPlaylist", playlistId=playlist_id, songId=first),
        edit("addToPlaylist", playlistId=playlist_id, songId=second),
        edit("renamePlaylist", playlistId=playlist_id, name=f"Cut\tMix renamed {round_}"),
        edit("setSyncTarget", device=device_id, targetType="PLAYLIST", targetId=playlist_id,
             on=True),
        # A heart tapped by mistake and taken back five seconds later, in one upload.
        edit("favorite", songId=second, on=True),
        edit("favorite", later_ms=5_000, songId=second, on=False),
        edit("favorite", songId=third, on=True),
    ]
    for turn in range(REORDERS):
        # The phone's own songs the library has not, around the two it has.
        ends = [first, second] if turn % 2 else [second, first]
        others = [str(uuid.uuid4()) for _ in range(ORDER_IDS - 2)]
        outbox.append(edit("reorderPlaylist", playlistId=playlist_id,
                           trackIds=ends[:1] + others + ends[1:]))
    outbox.append(edit("favorite", songId=third, on=False))
    size = len(json.dumps({"edits": outbox}))
    uploads = drain(pin, key, device_id, outbox)
    print(f"phone-e2e: outbox {round_}: {len(outbox)} edits in {size} bytes drained in "
          f"{uploads} uploads")
    check(uploads >= 2, "one upload settled more than the server's bound of values")

    logged = set(query(database, "SELECT id FROM library_edits"))
    lost = [e["id"] for e in outbox if e["id"] not in logged]
    check(not lost, f"{len(lost)} edits answered but not in the library, {lost[:2]} first")
    check(query(database, "SELECT name FROM playlists WHERE id = ?", (playlist_id,)) == [renamed],
          f"the playlist's name in the library is not {renamed!r}")
    members = query(database, "SELECT songId FROM playlist_songs WHERE playlistId = ? "
                    "ORDER BY position", (playlist_id,))
    check(members == [first, second], f"the playlist holds {members}, in that order")
    check(query(database, "SELECT isFavorite FROM songs WHERE id = ?", (third,)) == ["0"],
          "the unfavourite after the reorders was lost")
    check(query(database, "SELECT isFavorite FROM songs WHERE id = ?", (second,)) == ["0"],
          "the unfavourite five seconds after the favourite was lost")

    manifest = call(pin, "GET", "/manifest/" + urllib.parse.quote(device_id), key=key)
    sent = [p for p in manifest["playlists"] if p["id"] == playlist_id]
    check(len(sent) == 1 and sent[0]["name"] == renamed and sent[0]["trackIds"] == members,
          f"the manifest sends back {sent}")
    window.wait_for(f"{renamed!r} among the playlists", lambda l: renamed in l["playlists"])
    print(f"phone-e2e: the window lists {renamed!r}")
    window.quiet()


def run(shot, scan, source_dir, work):
    home = os.path.join(work, "home")
    os.makedirs(home)
    songs, database = make_library(source_dir, scan, work, home)
    window = HeldWindow(shot, home, os.path.join(work, "devices.png"))
    try:
        first, _ = window.wait_for("the add-a-device page", lambda l: l["route"] == "devices")
        fields = read_link(first["png"])
        check(fields.get("v") == "2", f"link version {fields.get('v')}")
        check(fields.get("hosts") == HOST, f"link hosts {fields.get('hosts')}")
        check(fields.get("port") == str(PORT), f"link port {fields.get('port')}")
        pin, secret = fields["fp"], fields["s"]

        # A pin that is not the server's stops the phone before it says anything.
        wrong = ("A" if pin[0] != "A" else "B") + pin[1:]
        try:
            call(wrong, "POST", "/pair", {"secret": secret, "deviceId": "x", "deviceName": "x"})
            raise Failure("a wrong pin was trusted")
        except ssl.SSLError:
            pass

        # 42 characters, as a phone may make it.
        device_id = "phone-" + str(uuid.uuid4())
        grant = call(pin, "POST", "/pair",
                     {"secret": secret, "deviceId": device_id, "deviceName": "Test Phone"})
        check(sorted(grant["permissions"]) == ["choose", "edits", "sync"],
              f"permissions {grant['permissions']}")
        key = grant["key"]
        page, took = window.wait_for("the new phone's page",
                                     lambda l: l["route"] == "device:" + device_id)
        print(f"phone-e2e: the new phone's page showed {took:.1f} s after the pairing")

        call(pin, "POST", "/register", {"deviceId": device_id, "deviceName": "Test Phone"}, key)
        manifest = call(pin, "GET", "/manifest/" + urllib.parse.quote(device_id), key=key)
        check(len(manifest["songs"]) == songs,
              f"manifest has {len(manifest['songs'])} songs, the library {songs}")

        # A new phone converts at 320: the lossless M4A is listed and sent as its AAC copy,
        # converted once, then served from the cache at the copy's own size.
        copy = None
        for _ in range(2):
            listing = call(pin, "GET", "/manifest/" + urllib.parse.quote(device_id), key=key)
            listed = [found for found in listing["songs"] if found["title"] == LOSSLESS_TITLE]
            check(len(listed) == 1, f"the lossless song is listed {len(listed)} times")
            song = listed[0]
            check(song.get("isLossless") is True and song.get("mimeType") == "audio/mp4" and
                  song.get("bitrate") == 320, f"the lossless song is listed as {song}")
            if copy is not None:
                check(song["fileSize"] == len(copy),
                      f"listed at {song['fileSize']} bytes, its copy has {len(copy)}")
            kind, data = fetch(pin, "GET", "/music/" + urllib.parse.quote(song["id"]), key=key)
            codec = audio_codec(data, work)
            check(kind == "audio/mp4" and codec == "aac",
                  f"the lossless song came as {kind} holding {codec}")
            check(copy is None or data == copy, "the second fetch got another copy")
            copy = data
        print(f"phone-e2e: the lossless song came as AAC, {len(copy)} bytes, twice")

        playlist_id = str(uuid.uuid4())
        now = phone_now_ms()
        if CLOCK_AHEAD_MS:
            print(f"phone-e2e: the phone's clock runs {CLOCK_AHEAD_MS / 1000:g} s ahead")

        def edit(kind, **fields):
            return {"id": str(uuid.uuid4()), "deviceId": device_id, "at": now, "type": kind,
                    **fields}

        edits = [
            edit("createPlaylist", playlistId=playlist_id, name="Phone Mix"),
            edit("addToPlaylist", playlistId=playlist_id, songId=manifest["songs"][0]["id"]),
            edit("setWholeLibrary", device=device_id, on=False),
            edit("setSyncTarget", device=device_id, targetType="PLAYLIST", targetId=playlist_id,
                 on=True),
        ]
        receipt = call(pin, "POST", "/edits/" + urllib.parse.quote(device_id),
                       {"edits": edits}, key)
        check(sorted(receipt["done"]) == sorted(e["id"] for e in edits),
              f"receipt {receipt}, sent {[e['id'] for e in edits]}")
        shown, _ = window.wait_for(
            "the phone's edits",
            lambda l: l["route"] == "device:" + device_id and "Phone Mix" in l["playlists"] and
            l["summary"] == "1 playlist - 320 AAC")
        print(f"phone-e2e: after the edits the page reads {shown['summary']!r}")

        for round_ in (1, 2):
            outbox_journey(pin, key, device_id, manifest["songs"], database, window, round_)
    finally:
        status = window.close()
    check(status == 0, f"the window ended with status {status}")


def main():
    shot, scan, source_dir = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="vorrata-phone-")
    try:
        run(shot, scan, source_dir, work)
    except Failure as failure:
        print(f"phone-e2e: {failure}", file=sys.stderr)
        print(f"phone-e2e: pictures kept in {work}", file=sys.stderr)
        return 1
    # VORRATA_PHONE_PICTURES=DIR keeps the window's pictures there, to be looked at.
    keep = os.environ.get("VORRATA_PHONE_PICTURES")
    if keep:
        os.makedirs(keep, exist_ok=True)
        for name in os.listdir(work):
            if name.endswith(".png"):
                shutil.copy(os.path.join(work, name), keep)
    shutil.rmtree(work, ignore_errors=True)
    print("phone-e2e: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
