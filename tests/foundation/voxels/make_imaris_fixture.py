"""Writes one Imaris-style HDF5 file for the reader tests, with h5py.

usage: make_imaris_fixture.py PATH RECIPE_JSON

Recipe: "dtype" (numpy), "channel_dtypes" (channel number as text -> the
numpy dtype of that channel's data sets instead), "size" [X, Y, Z], "levels" (list of data set
dimensions [z, y, x] per resolution level), "frames", "channels", "unit",
"ext_min", "ext_max", "names" (channel names), "set" ([level, frame,
channel, z, y, x, value] entries), "drop" (attribute paths to leave out),
"attributes" (attribute path -> text to write instead), "datasets" (data
set path -> [numpy dtype, nested list of values]: scene objects and
histograms, written as given), "damage_chunk"
(gzip-compress the data sets and overwrite the first chunk of level 0,
frame 0, channel 0 with garbage), "missing_filter" (compress the data
sets with a filter the HDF5 library lacks), "lzf" (compress them with
h5py's LZF filter, which h5py marks optional and the HDF5 library
lacks), "cut_last" (write level 0 of
the last frame and channel last and cut the file inside it, its
superblock's end-of-file address set to the cut).

Every attribute is text stored as an array of single characters, as Imaris
writes it. Sample values follow sample_value(), which the tests compute
as well.
"""
import json
import sys

import h5py
import numpy as np

import hdf5_fixture_damage


def sample_values(dtype, level, frame, channel, dims):
    """level x 17011 + frame x 7001 + channel x 1031 + z x 131 + y x 13 + x,
    wrapped to the sample width (as its bit pattern for signed types),
    x 0.25 for floats."""
    z, y, x = np.indices(dims, dtype=np.uint64)
    value = (np.uint64(level * 17011 + frame * 7001 + channel * 1031) + z * np.uint64(131) +
             y * np.uint64(13) + x)
    dtype = np.dtype(dtype)
    if dtype.kind == "f":
        return (value.astype(np.float64) * 0.25).astype(dtype)
    if dtype.itemsize < 8:
        value = value % np.uint64(1 << (dtype.itemsize * 8))
    return value.astype("u%d" % dtype.itemsize).view(dtype)


def text(value):
    return np.frombuffer(str(value).encode(), dtype="S1")


def main():
    path, recipe = sys.argv[1], json.loads(sys.argv[2])
    size = recipe.get("size", [10, 7, 5])
    attributes = {
        "DataSetInfo/Image/X": size[0], "DataSetInfo/Image/Y": size[1],
        "DataSetInfo/Image/Z": size[2], "DataSetInfo/Image/Unit": recipe.get("unit", "um"),
        "DataSetInfo/TimeInfo/FileTimePoints": recipe.get("frames", 1),
    }
    for axis in range(3):
        attributes["DataSetInfo/Image/ExtMin%d" % axis] = recipe.get("ext_min", [0, 0, 0])[axis]
        attributes["DataSetInfo/Image/ExtMax%d" % axis] = recipe.get("ext_max", size)[axis]
    for channel, name in enumerate(recipe.get("names", [])):
        attributes["DataSetInfo/Channel %d/Name" % channel] = name
    attributes.update(recipe.get("attributes", {}))
    for dropped in recipe.get("drop", []):
        attributes.pop(dropped, None)
    levels = recipe.get("levels", [[size[2], size[1], size[0]]])
    sets = recipe.get("set", [])
    options = {"chunks": True, "compression": "gzip" if recipe.get("damage_chunk") else None}
    if recipe.get("missing_filter"):
        options = hdf5_fixture_damage.missing_filter_options()
    if recipe.get("lzf"):
        options = {"chunks": True, "compression": "lzf"}
    last = None
    with h5py.File(path, "w") as f:
        for level, dims in enumerate(levels):
            for frame in range(recipe.get("frames", 1)):
                for channel in range(recipe.get("channels", 1)):
                    dtype = recipe.get("channel_dtypes", {}).get(str(channel), recipe.get("dtype", "u2"))
                    data = sample_values(dtype, level, frame, channel, dims)
                    for entry in sets:
                        if entry[:3] == [level, frame, channel]:
                            data[tuple(entry[3:6])] = entry[6]
                    name = "DataSet/ResolutionLevel %d/TimePoint %d/Channel %d/Data" % (level, frame, channel)
                    if recipe.get("cut_last") and (level, frame, channel) == (
                            0, recipe.get("frames", 1) - 1, recipe.get("channels", 1) - 1):
                        last = (name, data)
                        continue
                    f.create_dataset(name, data=data, **options)
        f.require_group("DataSetInfo/Image")
        f.require_group("DataSetInfo/TimeInfo")
        for name, value in attributes.items():
            group, attribute = name.rsplit("/", 1)
            f.require_group(group).attrs.create(attribute, text(value))
        for name, (dtype, values) in recipe.get("datasets", {}).items():
            f.create_dataset(name, data=np.array(values, dtype=dtype))
        damaged = None
        if recipe.get("damage_chunk"):
            info = f["DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data"].id.get_chunk_info(0)
            damaged = (info.byte_offset, info.size)
    if recipe.get("missing_filter"):
        hdf5_fixture_damage.require_missing_filter(path)
    if last:
        hdf5_fixture_damage.write_last_and_cut(path, *last)
    if damaged:
        with open(path, "r+b") as raw:
            raw.seek(damaged[0])
            raw.write(bytes([0x5A]) * damaged[1])


if __name__ == "__main__":
    main()
