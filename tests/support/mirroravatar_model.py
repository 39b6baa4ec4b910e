# The avatar model of the mirror tests (mirroravatar.h), a spec for
# tests/foundation/meshset/fixtures/write_gltf.py: its front, back and
# right-hand side tell apart a mirror, a plain view and an inside-out
# drawing. It faces +z, as avatar models do, with its eyes 0.648 above its
# origin. One mesh, one primitive, textured from a
# 3 x 1 picture: red texel 0, green texel 1, blue texel 2. All of it lies
# within 0.1 of the eyes, inside the smallest mirror element (the settings
# menu's, 0.11 either side of the eyes at the preview's distance).
#   front: a red square 0.12 wide at the eyes, 0.05 ahead, facing +z;
#   back:  a blue square of the same size 0.05 behind, facing -z;
#   right: a green strip on the model's right (-x), 0.05 ahead, facing +z.
import struct
import zlib

EYE = 0.648


def png_rgba(pixels, width, height):
    rows = b"".join(b"\0" + bytes(v for p in pixels[y * width:(y + 1) * width] for v in p) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def square(x0, x1, y0, y1, z, facing_front):
    corners = [(x0, y0, z), (x1, y0, z), (x1, y1, z), (x0, y1, z)]
    return corners if facing_front else [corners[0], corners[3], corners[2], corners[1]]


quads = [  # corners, normal, texel
    (square(-0.06, 0.06, EYE - 0.06, EYE + 0.06, 0.05, True), (0, 0, 1), 0),
    (square(-0.06, 0.06, EYE - 0.06, EYE + 0.06, -0.05, False), (0, 0, -1), 2),
    (square(-0.10, -0.07, EYE - 0.03, EYE + 0.03, 0.05, True), (0, 0, 1), 1),
]
positions, normals, uvs, indices = [], [], [], []
for corners, normal, texel in quads:
    base = len(positions)
    positions += corners
    normals += [normal] * 4
    uvs += [((texel + 0.5) / 3.0, 0.5)] * 4
    indices += [base, base + 1, base + 2, base, base + 2, base + 3]

picture = png_rgba([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)], 3, 1)
g["images"] = [{"bufferView": view(picture), "mimeType": "image/png"}]
g["textures"] = [{"source": 0}]
g["materials"] = [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]
g["meshes"] = [{"name": "Body", "primitives": [{
    "attributes": {"POSITION": acc(positions), "NORMAL": acc(normals), "TEXCOORD_0": acc(uvs, type="VEC2")},
    "indices": acc(indices, ctype=5125, type="SCALAR"), "material": 0}]}]
g["nodes"] = [{"mesh": 0}]
g["scenes"] = [{"nodes": [0]}]
g["scene"] = 0
