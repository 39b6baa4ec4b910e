"""Writes tests/foundation/meshset/fixtures/twomaterials.fbx, an FBX file written by Blender.

Two meshes of 10 and 20 vertices with texture coordinates: the first has two materials, each on
half its faces, the second one. Each material's diffuse image is embedded in the file: PNGs of
100 x 50, 30 x 70 and 16 x 16 that ImageMagick makes. The image names are 10 characters long so a
test can rename one to "config.xml" in place.

Run by hand (see README's fixture section):
  blender -b --factory-startup --python scripts/make-fbx-fixture.py
"""
import os
import subprocess
import tempfile

import bpy

TOP = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
OUT = os.path.join(TOP, "tests", "foundation", "meshset", "fixtures", "twomaterials.fbx")
IMAGES = [("wide_a.png", "100x50", "red"), ("tall_b.png", "30x70", "green"), ("tiny_c.png", "16x16", "blue")]


def textured_material(name, image_path):
    material = bpy.data.materials.new(name)
    material.use_nodes = True
    nodes = material.node_tree.nodes
    texture = nodes.new("ShaderNodeTexImage")
    texture.image = bpy.data.images.load(image_path)
    material.node_tree.links.new(texture.outputs["Color"], nodes["Principled BSDF"].inputs["Base Color"])
    return material


def grid_mesh(name, columns, rows):
    """A flat grid of columns x rows vertices, one quad per cell, with texture coordinates."""
    vertices = [(x, y, 0.0) for y in range(rows) for x in range(columns)]
    faces = [(y * columns + x, y * columns + x + 1, (y + 1) * columns + x + 1, (y + 1) * columns + x)
             for y in range(rows - 1) for x in range(columns - 1)]
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    uv = mesh.uv_layers.new(name="UVMap")
    for loop in mesh.loops:
        x, y, _ = vertices[loop.vertex_index]
        uv.data[loop.index].uv = (x / (columns - 1), y / (rows - 1))
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.scene.collection.objects.link(obj)
    return obj


def main():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    folder = tempfile.mkdtemp()
    paths = []
    for name, size, colour in IMAGES:
        paths.append(os.path.join(folder, name))
        subprocess.run(["/usr/bin/convert", "-size", size, "xc:" + colour, paths[-1]], check=True)
    materials = [textured_material(n, p) for (n, _, _), p in zip(IMAGES, paths)]
    first = grid_mesh("first", 5, 2)    # 10 vertices, 4 quads
    first.data.materials.append(materials[0])
    first.data.materials.append(materials[1])
    for polygon in first.data.polygons:
        polygon.material_index = 0 if polygon.index < 2 else 1
    second = grid_mesh("second", 5, 4)  # 20 vertices, 12 quads
    second.data.materials.append(materials[2])
    bpy.ops.export_scene.fbx(filepath=OUT, path_mode="COPY", embed_textures=True, use_selection=False,
                             object_types={"MESH"})


main()
