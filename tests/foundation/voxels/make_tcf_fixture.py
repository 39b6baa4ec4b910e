"""Writes one TCF file (HDF5) for the reader tests, with h5py.

usage: make_tcf_fixture.py PATH RECIPE_JSON

Recipe: "3D" and/or "3DFL", each an image: "size" [X, Y, Z], "resolution"
[X, Y, Z], "data_count" (null leaves the attribute out), "scalar_type"
(null leaves it out), "dtype" (numpy), "frames" (frame numbers of the
data sets written), "dims" ([z, y, x] of the data sets, default the
size), "offset" (added to every value), "arrays" (names of attributes
written as 16 copies of their value instead of one); "3DFL" also
"channels" (the attribute, null leaves it out) and "groups" (channel
numbers written).
Damage, for the whole file: "missing_filter" (compress the data sets with
a filter the HDF5 library lacks), "cut_last" (write the last data set last
and cut the file inside it, its superblock's end-of-file address set to
the cut).

The value at a voxel is frame x 7001 + channel x 1031 + z x 131 + y x 13
+ x + offset, wrapped to the sample width (as volumefixturescripts.h
computes it), for floats x 0.25.
"""
import json
import sys

import h5py
import numpy as np

import hdf5_fixture_damage


def values(dtype, frame, channel, dims, offset):
    z, y, x = np.indices(dims, dtype=np.uint64)
    value = np.uint64(frame * 7001 + channel * 1031 + offset) + z * np.uint64(131) + y * np.uint64(13) + x
    dtype = np.dtype(dtype)
    if dtype.kind == "f":
        return (value.astype(np.float64) * 0.25).astype(dtype)
    return (value % np.uint64(1 << (8 * dtype.itemsize))).astype(dtype)


class Written:
    """How the data sets are written, and the one held back to be written
    last ("cut_last")."""

    def __init__(self, recipe):
        self.options = hdf5_fixture_damage.missing_filter_options() if recipe.get("missing_filter") else {}
        self.hold_last = recipe.get("cut_last", False)
        self.last = None


def attribute(owner, image, name, value, dtype):
    """One value, or 16 copies of it when the image's "arrays" names it."""
    if name in image.get("arrays", []):
        value = np.full(16, value, dtype=dtype)
    owner.attrs.create(name, value, dtype=dtype)


def write_frames(group, image, channel, written):
    size = image["size"]
    dims = image.get("dims", [size[2], size[1], size[0]])
    frames = image.get("frames", [0])
    for n, frame in enumerate(frames):
        samples = values(image.get("dtype", "u2"), n, channel, dims, image.get("offset", 0))
        if written.hold_last and n == len(frames) - 1 and n > 0:
            written.last = (group.name + "/%06d" % frame, samples)
            continue
        data = group.create_dataset("%06d" % frame, data=samples, **written.options)
        if n == 0 and image.get("scalar_type") is not None:
            attribute(data, image, "ScalarType", image["scalar_type"], "i4")


def write_image(data, name, image, written):
    group = data.create_group(name)
    for axis, key in enumerate("XYZ"):
        attribute(group, image, "Size" + key, image["size"][axis], "i4")
        attribute(group, image, "Resolution" + key, image.get("resolution", [1, 1, 1])[axis], "f4")
    if image.get("data_count", 1) is not None:
        attribute(group, image, "DataCount", image.get("data_count", max(image.get("frames", [0])) + 1), "i4")
    if name == "3D":
        write_frames(group, image, 0, written)
        return
    if image.get("channels") is not None:
        attribute(group, image, "Channels", image["channels"], "i4")
    for channel in image.get("groups", [0]):
        write_frames(group.create_group("CH%d" % channel), image, channel, written)


def main():
    path, recipe = sys.argv[1], json.loads(sys.argv[2])
    written = Written(recipe)
    with h5py.File(path, "w") as out:
        data = out.create_group("Data")
        for name in ("3D", "3DFL"):
            if name in recipe:
                write_image(data, name, recipe[name], written)
    if recipe.get("missing_filter"):
        hdf5_fixture_damage.require_missing_filter(path)
    if written.last:
        hdf5_fixture_damage.write_last_and_cut(path, *written.last)


main()
