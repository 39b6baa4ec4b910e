#!/usr/bin/env python3
"""Writes to PATH a GLB avatar whose "Wolf3D_Head" is a square
of half-width 0.25 around the point the avatar manager puts at the
presenter's head (0.648 up the model), facing both ways, with normals and
a base-colour texture of one colour.

usage: painted_avatar_glb.py PATH R G B
"""
import json
import struct
import sys
import zlib


def png(rgb):
    """A 2 x 2 RGB PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * 2 for _ in range(2))
    header = struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def glb(rgb):
    half, middle = 0.25, 0.648
    corners = [(-half, middle - half), (half, middle - half), (half, middle + half), (-half, middle + half)]
    image = png(rgb)
    parts = [
        b"".join(struct.pack("<3f", x, y, 0.0) for x, y in corners),
        struct.pack("<3f", 0.0, 0.0, 1.0) * 4,
        b"".join(struct.pack("<2f", u, v) for u, v in [(0, 0), (1, 0), (1, 1), (0, 1)]),
        # Both windings: the back faces are culled.
        struct.pack("<12H", 0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2),
        image,
    ]
    views, binary = [], b""
    for part in parts:
        views.append({"buffer": 0, "byteOffset": len(binary), "byteLength": len(part)})
        binary += part + b"\0" * (-len(part) % 4)
    document = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"name": "Wolf3D_Head", "primitives": [
            {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3, "material": 0}]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}],
        "images": [{"bufferView": 4, "mimeType": "image/png"}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": views,
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3",
             "min": [-half, middle - half, 0], "max": [half, middle + half, 0]},
            {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
            {"bufferView": 2, "componentType": 5126, "count": 4, "type": "VEC2"},
            {"bufferView": 3, "componentType": 5123, "count": 12, "type": "SCALAR"}],
    }
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as out:
        out.write(glb([int(value) for value in sys.argv[2:5]]))
