# The untextured avatar model of the mirror tests (mirroravatar.h), a spec
# for tests/foundation/meshset/fixtures/write_gltf.py, placed as
# mirroravatar_model.py is (facing +z, eyes 0.648 above its origin). Two
# meshes, no textures:
#   front: a square 0.12 wide at the eyes, 0.05 ahead, of a material whose
#          colour is blue;
#   right: a strip on the model's right (-x), 0.05 ahead, without a material
#          (glTF's default: white).
EYE = 0.648


def quad(x0, x1, y0, y1, material=None):
    positions = [(x0, y0, 0.05), (x1, y0, 0.05), (x1, y1, 0.05), (x0, y1, 0.05)]
    primitive = {"attributes": {"POSITION": acc(positions), "NORMAL": acc([(0, 0, 1)] * 4),
                                "TEXCOORD_0": acc([(0.5, 0.5)] * 4, type="VEC2")},
                 "indices": acc([0, 1, 2, 0, 2, 3], ctype=5125, type="SCALAR")}
    if material is not None:
        primitive["material"] = material
    return {"primitives": [primitive]}


g["materials"] = [{"pbrMetallicRoughness": {"baseColorFactor": [0.0, 0.0, 1.0, 1.0]}}]
g["meshes"] = [dict(quad(-0.06, 0.06, EYE - 0.06, EYE + 0.06, material=0), name="Front"),
               dict(quad(-0.10, -0.07, EYE - 0.03, EYE + 0.03), name="Right")]
g["nodes"] = [{"mesh": 0}, {"mesh": 1}]
g["scenes"] = [{"nodes": [0, 1]}]
g["scene"] = 0
