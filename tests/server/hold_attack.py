"""Neighbours that hold the LAN server's connections open, against a paired phone.

    hold_attack.py SERVE [--server ADDR] [--attackers A1,A2,…] [--phone ADDR]
                         [--tries N] [--measure SECONDS] [--memory]

Starts SERVE (vorrata-serve) on a library of its own with a pairing window open, pairs a phone,
then holds connections from each attacker address (64 each, reopened when closed): first TLS
connections that never send a request, then bare TCP connections that send nothing. While each
hold is on (the server has been seen closing connections, so its places are full), the phone
fetches its manifest on a new connection, TRIES times. Last, 64 TLS connections from the
phone's own address finish their handshake and sit idle (reopened when closed), and the phone
fetches again. Every fetch must answer 200; the exit status says whether they all did.

--measure SECONDS fetches for that long in each phase, the first without any attack, and
prints the manifest's median and slowest time per phase. --memory then posts 8 (and 16)
edits uploads of 16 MiB at once, made of empty objects (and empty arrays) beside an empty
batch, and prints the server's resident memory: idle, at its peak, and 5 s after.

Run by hold-e2e inside a network namespace (TEST-NET addresses); the benchmark
bench/server/hold-attack.sh runs it there too, or over loopback addresses.
"""

import argparse
import asyncio
import http.client
import json
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid

PER_ADDRESS = 64
WAIT_S = 60


def client_context():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class Server:
    def __init__(self, serve, bind):
        self.home = tempfile.mkdtemp(prefix="hold-")
        self.process = subprocess.Popen(
            [serve, "--home", self.home, "--bind", bind, "--port", "0", "--key-store", "memory",
             "--pair", "Phone"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = None
        self.link = None
        deadline = time.monotonic() + WAIT_S
        while (self.port is None or self.link is None) and time.monotonic() < deadline:
            line = self.process.stdout.readline()
            if not line:
                break
            if line.startswith("port: "):
                self.port = int(line.split()[1])
            elif line.startswith("pair link: "):
                self.link = line[len("pair link: "):].strip()
        if self.port is None or self.link is None:
            self.stop()
            raise SystemExit("hold-attack: the server did not start")
        # Its later lines are not needed; they must not fill the pipe.
        threading.Thread(target=lambda: self.process.stdout.read(), daemon=True).start()

    def resident_kib(self, field="VmRSS"):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        return 0

    def reset_peak(self):
        with open(f"/proc/{self.process.pid}/clear_refs", "w") as refs:
            refs.write("5")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def request(host, port, source, method, path, body=None, key=None, timeout=WAIT_S):
    """One request on a new connection from `source`: (status, body, seconds taken)."""
    started = time.monotonic()
    connection = http.client.HTTPSConnection(host, port, source_address=(source, 0),
                                             context=client_context(), timeout=timeout)
    headers = {"Content-Type": "application/json"}
    if key:
        headers["Authorization"] = "Bearer " + key
    try:
        connection.request(method, path, body, headers)
        response = connection.getresponse()
        text = response.read()
        return response.status, text, time.monotonic() - started
    finally:
        connection.close()


def pair(server, host, phone):
    fields = dict(urllib.parse.parse_qsl(urllib.parse.urlparse(server.link).query))
    device = str(uuid.uuid4())
    body = json.dumps({"secret": fields["s"], "deviceId": device, "deviceName": "Phone"})
    status, text, _ = request(host, server.port, phone, "POST", "/pair", body)
    if status != 200:
        raise SystemExit(f"hold-attack: pairing answered {status}")
    return device, json.loads(text)["key"]


class Hold:
    """PER_ADDRESS connections from each address, reopened when the server closes one."""

    def __init__(self, host, port, addresses, tls):
        self.host, self.port, self.addresses, self.tls = host, port, addresses, tls
        self.open = 0
        self.most_open = 0
        self.closed_by_server = 0
        self.loop = asyncio.new_event_loop()
        self.stopping = None
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        asyncio.set_event_loop(self.loop)
        self.loop.run_until_complete(self._main())

    async def _main(self):
        self.stopping = asyncio.Event()
        slots = [self._slot(address) for address in self.addresses for _ in range(PER_ADDRESS)]
        tasks = [asyncio.ensure_future(slot) for slot in slots]
        await self.stopping.wait()
        for task in tasks:
            task.cancel()
        await asyncio.gather(*tasks, return_exceptions=True)

    async def _slot(self, address):
        context = client_context() if self.tls else None
        while True:
            writer = None
            try:
                reader, writer = await asyncio.open_connection(
                    self.host, self.port, ssl=context, local_addr=(address, 0),
                    ssl_handshake_timeout=WAIT_S if self.tls else None)
                self.open += 1
                self.most_open = max(self.most_open, self.open)
                try:
                    await reader.read(1)
                finally:
                    self.open -= 1
                self.closed_by_server += 1
            except asyncio.CancelledError:
                raise
            except Exception:
                self.closed_by_server += 1
            finally:
                if writer is not None:
                    writer.close()
            # Reopened at once, give or take: the attacker's own loop must not spin.
            await asyncio.sleep(0.01)

    def wait_until_full(self, places, closed=True):
        """Until the attackers have held `places` at once and (`closed`) the server has closed
        some."""
        deadline = time.monotonic() + WAIT_S
        while time.monotonic() < deadline:
            if self.most_open >= places and (self.closed_by_server > 0 or not closed):
                return True
            time.sleep(0.05)
        return False

    def stop(self):
        self.loop.call_soon_threadsafe(self.stopping.set)
        self.thread.join(WAIT_S)


def fetch_manifests(host, server, phone, device, key, tries, seconds):
    """Manifest fetches on new connections: (times of answers, failures)."""
    times, failures = [], []
    deadline = time.monotonic() + seconds if seconds else None
    count = 0
    while (deadline is None and count < tries) or (deadline and time.monotonic() < deadline):
        count += 1
        try:
            status, _, taken = request(host, server.port, phone, "GET",
                                       "/manifest/" + urllib.parse.quote(device), key=key)
            if status == 200:
                times.append(taken)
            else:
                failures.append(f"HTTP {status}")
        except Exception as error:  # the failure is the finding
            failures.append(f"{type(error).__name__}: {error}")
        time.sleep(0.2)
    return times, failures


def report(phase, times, failures):
    if times:
        print(f"hold-attack: {phase}: {len(times)} manifests, median "
              f"{statistics.median(times) * 1000:.1f} ms, slowest {max(times) * 1000:.1f} ms, "
              f"{len(failures)} failed", flush=True)
    else:
        print(f"hold-attack: {phase}: no manifest answered, {len(failures)} failed", flush=True)
    for failure in failures[:5]:
        print(f"hold-attack:   {failure}", flush=True)


def memory(server, host, phone, device, key):
    def body(piece):
        text = '{"edits":[],"x":[' + piece
        text += ("," + piece) * ((16 * 1024 * 1024 - len(text) - 2) // (len(piece) + 1))
        return (text + "]}").encode()

    for count, piece in ((8, "{}"), (16, "[]")):
        payload = body(piece)
        time.sleep(1)
        idle = server.resident_kib()
        server.reset_peak()
        statuses = []

        def post():
            try:
                status, _, _ = request(host, server.port, phone, "POST",
                                       "/edits/" + urllib.parse.quote(device), payload, key)
                statuses.append(status)
            except Exception as error:
                statuses.append(type(error).__name__)

        threads = [threading.Thread(target=post) for _ in range(count)]
        started = time.monotonic()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        taken = time.monotonic() - started
        peak = server.resident_kib("VmHWM")
        time.sleep(5)
        after = server.resident_kib()
        print(f"hold-attack: {count} uploads of 16 MiB of {piece} at once: answers "
              f"{sorted(set(map(str, statuses)))} in {taken:.2f} s; resident memory idle "
              f"{idle / 1024:.0f} MiB, peak {peak / 1024:.0f} MiB "
              f"(+{(peak - idle) / 1024:.0f}), 5 s after {after / 1024:.0f} MiB "
              f"(+{(after - idle) / 1024:.0f})", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("serve")
    parser.add_argument("--server", default="192.0.2.1")
    parser.add_argument("--attackers", default=",".join(f"192.0.2.{11 + i}" for i in range(9)))
    parser.add_argument("--phone", default="192.0.2.50")
    parser.add_argument("--tries", type=int, default=10)
    parser.add_argument("--measure", type=float, default=0)
    parser.add_argument("--memory", action="store_true")
    # The places those without a key may hold: the server's cap less its share for keys.
    parser.add_argument("--unkeyed-places", type=int, default=384)
    args = parser.parse_args()
    attackers = args.attackers.split(",")

    server = Server(args.serve, "0.0.0.0" if not args.server.startswith("127.") else args.server)
    ok = True
    try:
        device, key = pair(server, args.server, args.phone)
        if args.measure:
            report("no attack", *fetch_manifests(args.server, server, args.phone, device, key,
                                                 0, args.measure))
        # (phase, attacker addresses, TLS, the places they fill, whether the server closes
        # some once they are full). The phone's own address fills once all its 64 are open,
        # before the server closes any.
        phases = [
            (f"held TLS connections from {len(attackers)} addresses", attackers, True,
             args.unkeyed_places, True),
            (f"held bare TCP connections from {len(attackers)} addresses", attackers, False,
             args.unkeyed_places, True),
            ("held TLS connections from the phone's own address", [args.phone], True,
             PER_ADDRESS, False),
        ]
        for phase, addresses, tls, places, closes in phases:
            hold = Hold(args.server, server.port, addresses, tls)
            try:
                if not hold.wait_until_full(places, closes):
                    print(f"hold-attack: {phase}: the attackers never filled the places "
                          f"(held {hold.most_open} at most)", flush=True)
                    ok = False
                    continue
                times, failures = fetch_manifests(args.server, server, args.phone, device, key,
                                                  args.tries, args.measure)
                print(f"hold-attack: {phase}: the attackers held up to {hold.most_open} "
                      f"connections; the server closed {hold.closed_by_server}", flush=True)
                report(phase, times, failures)
                ok = ok and not failures
            finally:
                hold.stop()
        if args.memory:
            memory(server, args.server, args.phone, device, key)
    finally:
        server.stop()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
