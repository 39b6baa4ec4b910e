"""A session server that speaks the room's datagrams byte by byte, written
apart from the engine, for the client's end-to-end tests.

Driven through standard input, one JSON command a line; reports through
standard output, one JSON event a line:
  {"cmd": "serverinfo", "name", "code", "hash"}    'f' to the last 'e' sender
  {"cmd": "datagram", "type", "seq", "ack", "bits", "slots", "retries",
   "groupID", "groupSize", "payload": hex}          to the client
  {"cmd": "snapshot", "slot", "id", "base", "record": hex, "buffer": hex,
   "seq", "order": [groupIDs]}                      'g', cut into fragments
  {"cmd": "listen", "port"}                          a TCP listener
  {"cmd": "quit"}
Events: {"event": "ready"}, {"event": "udp", ...the header fields...,
"payload": hex}, {"event": "accept", "port"}, {"event": "tcp", "port",
"hex"}.
"""
import json
import socket
import struct
import sys
import threading

MAGIC = b"vq01"
HEADER = struct.Struct("<IIIBBQIHH")
DATAGRAM = 1400
SNAPSHOT_PREFIX = 8  # slot and snapshot id, repeated by every fragment

lock = threading.Lock()
client = {"endpoint": None, "discoverer": None}


def emit(event):
    with lock:
        sys.stdout.write(json.dumps(event) + "\n")
        sys.stdout.flush()


def head(kind, seq=0, ack=0, bits=0, retries=0, slots=0, group_id=0, group_size=1):
    return MAGIC + HEADER.pack(seq, ack, bits, ord(kind), retries, 0, slots, group_id, group_size)


def string(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def udp_receiver(sock):
    while True:
        data, sender = sock.recvfrom(65536)
        if len(data) < 34 or data[:4] != MAGIC:
            continue
        seq, ack, bits, kind, retries, _, slots, gid, gsize = HEADER.unpack(data[4:34])
        if chr(kind) == "e":
            client["discoverer"] = sender
        else:
            client["endpoint"] = sender
        emit({"event": "udp", "type": chr(kind), "seq": seq, "ack": ack, "bits": bits,
              "retries": retries, "groupID": gid, "groupSize": gsize, "port": sender[1],
              "payload": data[34:].hex()})


def tcp_listener(port):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", port))
    listener.listen(4)
    while True:
        connection, _ = listener.accept()
        emit({"event": "accept", "port": port})
        threading.Thread(target=tcp_reader, args=(connection, port), daemon=True).start()


def tcp_reader(connection, port):
    while True:
        data = connection.recv(65536)
        if not data:
            return
        emit({"event": "tcp", "port": port, "hex": data.hex()})


def snapshot_fragments(cmd):
    prefix = struct.pack("<II", cmd["slot"], cmd["id"])
    record = bytes.fromhex(cmd["record"])
    buffer = bytes.fromhex(cmd["buffer"])
    message = (prefix + struct.pack("<II", cmd["base"], len(record)) + record +
               struct.pack("<I", len(buffer)) + buffer)
    first_room = DATAGRAM - 34
    pieces = [message[:first_room]]
    rest = message[first_room:]
    room = DATAGRAM - 34 - SNAPSHOT_PREFIX
    while rest:
        pieces.append(prefix + rest[:room])
        rest = rest[room:]
    return pieces


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind(("0.0.0.0", 80))
    threading.Thread(target=udp_receiver, args=(sock,), daemon=True).start()
    emit({"event": "ready"})
    for line in sys.stdin:
        cmd = json.loads(line)
        kind = cmd["cmd"]
        if kind == "quit":
            break
        if kind == "listen":
            threading.Thread(target=tcp_listener, args=(cmd["port"],), daemon=True).start()
            emit({"event": "listening", "port": cmd["port"]})
        elif kind == "serverinfo":
            payload = string(cmd["name"]) + string(cmd["code"]) + string(cmd["hash"])
            sock.sendto(head("f") + payload, client["discoverer"])
        elif kind == "datagram":
            data = head(cmd["type"], cmd.get("seq", 0), cmd.get("ack", 0), cmd.get("bits", 0),
                        cmd.get("retries", 0), cmd.get("slots", 0), cmd.get("groupID", 0),
                        cmd.get("groupSize", 1)) + bytes.fromhex(cmd.get("payload", ""))
            sock.sendto(data, client["endpoint"])
        elif kind == "snapshot":
            pieces = snapshot_fragments(cmd)
            order = cmd.get("order", list(range(len(pieces))))
            for n, group_id in enumerate(order):
                data = head("g", cmd["seq"] + n, 0, 0, 0, 1 << cmd["slot"], group_id,
                            len(pieces)) + pieces[group_id]
                sock.sendto(data, client["endpoint"])
            emit({"event": "sent", "fragments": len(pieces)})


if __name__ == "__main__":
    main()
