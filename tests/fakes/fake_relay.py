#!/usr/bin/python3
"""A local stand-in for the account service's sync relay, on an independent WebSocket stack.

Driven by JSON lines on standard input, one answer line on standard output for each:
  {"cmd": "listen", "port": 0}             listen again (same port after the first time);
                                           answers {"port": N}
  {"cmd": "silent", "port": 0}             a TCP listener that never upgrades; {"port": N}
  {"cmd": "stop"}                          stop listening and drop every connection
  {"cmd": "refuse"}                        stop listening, keep open connections
  {"cmd": "freeze"}                        stop reading every open connection (no pongs, nothing)
  {"cmd": "send", "device": ID, ...}       to the connections of device ID (or "*" for all) one of
        "text": T | "binary": T | "empty": true | "fragments": [T, ...] | "ping": HEX |
        "close": true | "oversize": N (a text message of N bytes)
  {"cmd": "add", "table": "recency"|"wishlist", "rows": [...]}
  {"cmd": "push", "device": ID, "text": T}  the edits of the JSON list T, as device ID pushed
                                           them (T as the device wrote it); {"count": N} new
  {"cmd": "dump"}                          {"plays": [...], "edits": [...], "sessions": [...],
                                           "commands": [...], "devices": [...]}
  {"cmd": "connections"}                   {"count": N}
SessionUpdate goes on as SessionSync to the account's other devices (an update without a queue
gets the session's last one), RemoteCommand as
RemoteCommandReceived to its target device.
Arguments: --token T=ACCOUNT (repeatable; other tokens get 401 at the upgrade), --cert/--key for
TLS, --log FILE (every frame as a JSON line, stamped
with the monotonic clock in seconds as "t"). Listens on 127.0.0.1 only.
"""

import argparse
import asyncio
import base64
import http
import json
import ssl
import sys
import time
import urllib.parse

import websockets

MAX_SIZE = 16 * 1024 * 1024


class Relay:
    def __init__(self, args):
        self.tokens = dict(t.split("=", 1) for t in args.token)
        self.ssl = None
        if args.cert:
            self.ssl = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.ssl.load_cert_chain(args.cert, args.key)
        self.log = open(args.log, "a", buffering=1) if args.log else None
        self.server = None
        self.silent = None
        self.port = 0
        self.connections = {}  # websocket -> {"account", "device"}
        self.frozen = set()  # connections neither read nor written since "freeze"
        self.plays = {}  # account -> [record]
        self.play_ids = {}  # account -> set(eventId)
        self.edits = {}  # account -> [relay entry]
        self.edit_ids = {}
        self.recency = {}
        self.wishlist = {}
        self.sessions = {}  # account -> [session as relayed]
        self.queues = {}  # account -> {(device, sessionId): queue}
        self.commands = {}  # account -> [{"from", "target", "command"}]

    def write_log(self, direction, ws, kind, data):
        if self.log:
            info = self.connections.get(ws, {})
            if isinstance(data, bytes):
                data = base64.b64encode(data).decode()
            self.log.write(json.dumps({"dir": direction, "device": info.get("device"),
                                       "kind": kind, "data": data,
                                       "t": time.monotonic()}) + "\n")

    async def process_request(self, path, headers):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        token = query.get("token", [None])[0]
        if token not in self.tokens:
            return http.HTTPStatus.UNAUTHORIZED, [], b"unknown token\n"
        return None

    async def send(self, ws, message):
        if ws in self.frozen:
            return
        text = json.dumps(message)
        self.write_log("out", ws, "text", text)
        try:
            await ws.send(text)
        except websockets.ConnectionClosed:
            pass

    async def to_account(self, account, message):
        for ws, info in list(self.connections.items()):
            if info["account"] == account:
                await self.send(ws, message)

    async def handler(self, ws, path):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
        account = self.tokens[query["token"][0]]
        self.connections[ws] = {"account": account, "device": None}
        try:
            async for frame in ws:
                self.write_log("in", ws, "text" if isinstance(frame, str) else "binary", frame)
                try:
                    message = json.loads(frame)
                except ValueError:
                    continue
                await self.handle(ws, account, message)
        except websockets.ConnectionClosed:
            pass
        finally:
            self.connections.pop(ws, None)
            self.frozen.discard(ws)

    async def handle(self, ws, account, message):
        kind = message.get("type")
        plays = self.plays.setdefault(account, [])
        edits = self.edits.setdefault(account, [])
        if kind == "DeviceConnect":
            info = self.connections[ws]
            info["device"] = message["deviceId"]
            info["name"] = message.get("deviceName")
            info["platform"] = message.get("platform")
            devices = {i["device"]: {"deviceId": i["device"], "deviceName": i.get("name"),
                                     "platform": i.get("platform")}
                       for i in self.connections.values()
                       if i["account"] == account and i["device"]}
            await self.send(ws, {"type": "DeviceList", "devices": list(devices.values())})
        elif kind == "RecordPlay":
            event = message["event"]
            ids = self.play_ids.setdefault(account, set())
            if event["eventId"] in ids:
                record = next(p for p in plays if p["eventId"] == event["eventId"])
            else:
                ids.add(event["eventId"])
                record = dict(event, serverSeq=len(plays) + 1)
                plays.append(record)
            await self.to_account(account, {"type": "HistorySync", "events": [record]})
        elif kind == "FetchHistory":
            after = int(message["cursor"])
            await self.send(ws, {"type": "HistorySync",
                                 "events": [p for p in plays if p["serverSeq"] > after]})
        elif kind == "FetchRecency":
            since = int(message["since"])
            rows = [r for r in self.recency.get(account, []) if r.get("updatedAt", 0) > since]
            await self.send(ws, {"type": "RecencySync", "items": rows})
        elif kind == "FetchWishlist":
            since = int(message["since"])
            rows = [r for r in self.wishlist.get(account, []) if r.get("serverSeq", 0) > since]
            await self.send(ws, {"type": "WishlistSync", "items": rows})
        elif kind == "EditsSince":
            after = int(message["after"])
            await self.send(ws, {"type": "EditsSync",
                                 "edits": [e for e in edits if e["seq"] > after]})
        elif kind == "PushEdits":
            ids = self.edit_ids.setdefault(account, set())
            sender = self.connections[ws]["device"] or ""
            fresh = []
            for edit in message["edits"]:
                if edit["id"] in ids:
                    continue
                ids.add(edit["id"])
                entry = {"seq": len(edits) + 1, "fromDeviceId": sender, "edit": edit}
                edits.append(entry)
                fresh.append(entry)
            # Already numbered edits come back too, so the sender learns their numbers.
            pushed = {e["id"] for e in message["edits"]}
            page = [e for e in edits if e["edit"]["id"] in pushed]
            await self.to_account(account, {"type": "EditsSync", "edits": page})
        elif kind == "SessionUpdate":
            sender = self.connections[ws]["device"] or ""
            session = dict(message["session"], sourceDeviceId=sender)
            # Updates after the first carry no queue: the relay keeps the session's last one.
            queues = self.queues.setdefault(account, {})
            key = (sender, session.get("sessionId"))
            if session.get("queue") is not None:
                queues[key] = session["queue"]
            elif key in queues:
                session["queue"] = queues[key]
            self.sessions.setdefault(account, []).append(session)
            for other, info in list(self.connections.items()):
                if info["account"] == account and info["device"] != sender:
                    await self.send(other, {"type": "SessionSync", "sourceDeviceId": sender,
                                            "session": session})
        elif kind == "RemoteCommand":
            sender = self.connections[ws]["device"] or ""
            target = message["targetDeviceId"]
            self.commands.setdefault(account, []).append(
                {"from": sender, "target": target, "command": message["command"]})
            for other, info in list(self.connections.items()):
                if info["account"] == account and info["device"] == target:
                    await self.send(other, {"type": "RemoteCommandReceived",
                                            "command": message["command"]})

    async def listen(self, port):
        if self.server is not None:
            return self.port
        self.server = await websockets.serve(
            self.handler, "127.0.0.1", port or self.port, ssl=self.ssl, max_size=MAX_SIZE,
            process_request=self.process_request, ping_interval=None)
        self.port = self.server.sockets[0].getsockname()[1]
        return self.port

    async def refuse(self):
        if self.server is not None:
            self.server.close()
            # Keep open connections: close the listening sockets only.
            self.server = None

    async def stop(self):
        await self.refuse()
        for ws in list(self.connections):
            ws.transport.abort()
        self.connections.clear()

    def targets(self, device):
        return [ws for ws, info in self.connections.items()
                if (device == "*" or info["device"] == device) and ws not in self.frozen]

    async def command(self, line):
        cmd = json.loads(line)
        name = cmd["cmd"]
        if name == "listen":
            return {"port": await self.listen(cmd.get("port", 0))}
        if name == "silent":
            async def never(reader, writer):
                await asyncio.sleep(3600)
            self.silent = await asyncio.start_server(never, "127.0.0.1", cmd.get("port", 0))
            return {"port": self.silent.sockets[0].getsockname()[1]}
        if name == "stop":
            await self.stop()
            return {"ok": True}
        if name == "refuse":
            await self.refuse()
            return {"ok": True}
        if name == "freeze":
            for ws in self.connections:
                ws.transport.pause_reading()
            # Nothing more goes out on them either, as on a connection that died half-open.
            self.frozen.update(self.connections)
            return {"ok": True}
        if name == "connections":
            return {"count": len(self.connections)}
        if name == "add":
            table = self.recency if cmd["table"] == "recency" else self.wishlist
            table.setdefault(cmd.get("account", "a"), []).extend(cmd["rows"])
            return {"ok": True}
        if name == "push":
            account = cmd.get("account", "a")
            edits = self.edits.setdefault(account, [])
            ids = self.edit_ids.setdefault(account, set())
            page = []
            for edit in json.loads(cmd["text"]):
                if str(edit.get("id")) in ids:
                    continue
                ids.add(str(edit.get("id")))
                entry = {"seq": len(edits) + 1, "fromDeviceId": cmd["device"], "edit": edit}
                edits.append(entry)
                page.append(entry)
            await self.to_account(account, {"type": "EditsSync", "edits": page})
            return {"count": len(page)}
        if name == "dump":
            account = cmd.get("account", "a")
            return {"plays": self.plays.get(account, []), "edits": self.edits.get(account, []),
                    "sessions": self.sessions.get(account, []),
                    "commands": self.commands.get(account, []),
                    "devices": [i["device"] for i in self.connections.values()]}
        if name == "send":
            sent = 0
            ponged = 0
            for ws in self.targets(cmd["device"]):
                sent += 1
                try:
                    if "text" in cmd:
                        self.write_log("out", ws, "text", cmd["text"])
                        await ws.send(cmd["text"])
                    elif "binary" in cmd:
                        self.write_log("out", ws, "binary", cmd["binary"].encode())
                        await ws.send(cmd["binary"].encode())
                    elif "empty" in cmd:
                        await ws.send("")
                    elif "fragments" in cmd:
                        await ws.send(iter(cmd["fragments"]))
                    elif "ping" in cmd:
                        waiter = await ws.ping(bytes.fromhex(cmd["ping"]))
                        await asyncio.wait_for(waiter, 10)
                        ponged += 1
                    elif "close" in cmd:
                        await ws.close()
                    elif "oversize" in cmd:
                        await ws.send("x" * cmd["oversize"])
                except (websockets.ConnectionClosed, asyncio.TimeoutError):
                    pass
            return {"sent": sent, "ponged": ponged}
        return {"error": "unknown command"}


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--token", action="append", default=[])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    relay = Relay(parser.parse_args())
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader(limit=64 * 1024 * 1024)
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        if not line.strip():
            continue
        answer = await relay.command(line)
        sys.stdout.write(json.dumps(answer) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    asyncio.run(main())
