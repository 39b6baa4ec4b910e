#!/usr/bin/python3
"""Writes the sixteen built-in colour maps, resources/Textures/ColorMap_<n>.pvr.

Each map is a PVR version 3 texture of 1 x 256 uncompressed 8-bit RGBA
texels, row 0 the lowest value; the volume shaders look a value v up at
(0.5, v). The colours are piecewise linear between the stops below. Run it
again after changing a stop and commit the files it writes.
"""
import pathlib
import struct

HEIGHT = 256
PVR_VERSION = 0x03525650
RGBA8 = 0x08080808

# (position, (r, g, b)) stops of each map, in map order.
MAPS = [
    [(0, (0, 0, 0)), (1, (255, 255, 255))],                                   # grey
    [(0, (0, 0, 0)), (0.4, (230, 0, 0)), (0.8, (255, 210, 0)), (1, (255, 255, 255))],  # hot
    [(0, (0, 255, 255)), (1, (255, 0, 255))],                                 # cool
    [(0, (0, 0, 128)), (0.125, (0, 0, 255)), (0.375, (0, 255, 255)), (0.625, (255, 255, 0)),
     (0.875, (255, 0, 0)), (1, (128, 0, 0))],                                 # jet
    [(0, (68, 1, 84)), (0.25, (59, 82, 139)), (0.5, (33, 145, 140)), (0.75, (94, 201, 98)),
     (1, (253, 231, 37))],                                                    # viridis-like
    [(0, (0, 0, 0)), (1, (255, 0, 0))],                                       # red
    [(0, (0, 0, 0)), (1, (0, 255, 0))],                                       # green
    [(0, (0, 0, 0)), (1, (0, 0, 255))],                                       # blue
    [(0, (0, 0, 0)), (1, (0, 255, 255))],                                     # cyan
    [(0, (0, 0, 0)), (1, (255, 0, 255))],                                     # magenta
    [(0, (0, 0, 0)), (1, (255, 255, 0))],                                     # yellow
    [(0, (255, 255, 255)), (1, (0, 0, 0))],                                   # inverted grey
    [(0, (0, 0, 0)), (0.33, (128, 0, 128)), (0.66, (255, 96, 0)), (1, (255, 255, 160))],  # fire
    [(0, (0, 0, 0)), (0.5, (0, 90, 200)), (1, (220, 255, 255))],              # ice
    [(0, (255, 0, 0)), (0.2, (255, 255, 0)), (0.4, (0, 255, 0)), (0.6, (0, 255, 255)),
     (0.8, (0, 0, 255)), (1, (255, 0, 255))],                                 # rainbow
    [(0, (0, 60, 160)), (0.5, (240, 240, 240)), (1, (180, 20, 20))],          # diverging
]


def colour_at(stops, v):
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if v <= p1:
            w = (v - p0) / (p1 - p0)
            return tuple(round(a + (b - a) * w) for a, b in zip(c0, c1))
    return stops[-1][1]


def pvr(stops):
    header = struct.pack("<13I", PVR_VERSION, 0, 0, RGBA8, 0, 0, HEIGHT, 1, 1, 1, 1, 1, 0)
    texels = b"".join(bytes(colour_at(stops, row / (HEIGHT - 1))) + b"\xff" for row in range(HEIGHT))
    return header + texels


def main():
    folder = pathlib.Path(__file__).resolve().parents[2] / "resources" / "Textures"
    folder.mkdir(parents=True, exist_ok=True)
    for number, stops in enumerate(MAPS, start=1):
        (folder / f"ColorMap_{number}.pvr").write_bytes(pvr(stops))


if __name__ == "__main__":
    main()
