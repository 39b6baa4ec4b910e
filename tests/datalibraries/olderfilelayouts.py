"""Lays out narration files of versions 1 to 4 and presentation files of
versions 2 to 4 byte by byte, from the tables of the file layouts, as an
older writer left them. The two world-state records inside are taken as
they are from state1.bin and state2.bin in the folder given."""
import os
import struct
import sys

folder = sys.argv[1]


def string(text):
    data = text.encode()
    return struct.pack("<i", len(data)) + data


def string_list(texts):
    return struct.pack("<i", len(texts)) + b"".join(string(t) for t in texts)


def blob(data):
    return struct.pack("<Q", len(data)) + data


RGB8 = 6


def raster(height, fill):
    """An RGB8 raster four voxels wide: rows of 12 bytes need no padding."""
    return struct.pack("<iiii", RGB8, 4, height, 1) + bytes([fill]) * (4 * height * 3)


with open(os.path.join(folder, "state1.bin"), "rb") as f:
    STATE1 = f.read()
with open(os.path.join(folder, "state2.bin"), "rb") as f:
    STATE2 = f.read()


def legacy_index():
    return (struct.pack("<i", 2)
            + struct.pack("<d", 0.25) + STATE1 + struct.pack("<Q", 17)
            + struct.pack("<d", 3.5) + STATE2 + struct.pack("<Q", 2 ** 33 + 5))


def thumbnails():
    return (struct.pack("<i", 2)
            + struct.pack("<d", 1.0) + raster(1, 11)
            + struct.pack("<d", 2.0) + raster(2, 22))


def narration(version):
    data = struct.pack("<HI", version, 4321)
    data += string_list(["Brain", "Heart"]) + string_list(["slides/s.png"])
    data += struct.pack("<i", 42)
    data += blob(b"recorded packets") + blob(raster(1, 7))
    if version >= 2:
        data += blob(b"RIFF audio")
    if version in (3, 4):
        data += legacy_index()
    if version >= 4:
        data += thumbnails()
    return data


def presentation_narration(version, name):
    data = string(name) + struct.pack("<i", 9) + blob(b"packets of " + name.encode())
    if version >= 2:
        data += blob(raster(1, 5))
    if version >= 4:
        data += blob(b"audio of " + name.encode()) + legacy_index() + struct.pack("<H", 4) + thumbnails()
    return data


def presentation(version):
    data = struct.pack("<HI", version, 99)
    data += string("Title") + string("Author") + string("2020-01-02T03:04:05Z") + string("About")
    data += string_list(["tag"]) + blob(raster(1, 3))
    data += struct.pack("<i", 1) + string("Brain") + string("hash") + string("url")
    data += struct.pack("<i", 1) + string("s.png") + struct.pack("<i", 0) + blob(b"png bytes")
    data += struct.pack("<i", 2) + presentation_narration(version, "one") + presentation_narration(version, "two")
    if version >= 3:
        data += struct.pack("<i", 1) + struct.pack("<i", 1) + string("Quiz") + struct.pack("<i", 0)
        data += struct.pack("<iiii", 3, 0, 1, 0)
    return data


for v in (1, 2, 3, 4):
    with open(os.path.join(folder, "narration%d.vqn" % v), "wb") as f:
        f.write(narration(v))
for v in (2, 3, 4):
    with open(os.path.join(folder, "presentation%d.vqp" % v), "wb") as f:
        f.write(presentation(v))
print("written")
