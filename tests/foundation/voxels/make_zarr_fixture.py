"""Writes one OME-Zarr image for the reader tests.

usage: make_zarr_fixture.py FOLDER RECIPE_JSON

Format 2 arrays are written by zarr-python with numcodecs compressors, as
other programs write them; format 3 arrays (and their shards) by the
encoder below, from numpy, numcodecs and crc32c. Sample values follow
sample_value(), which the tests compute as well.
"""
import json
import os
import struct
import sys

import crc32c
import numcodecs
import numpy as np
import zarr

WEIGHTS = {"t": 7001, "c": 1031, "z": 131, "y": 13, "x": 1}


def sample_values(recipe):
    """t x 7001 + c x 1031 + z x 131 + y x 13 + x, wrapped to the sample
    width (stored as its bit pattern for signed types), x 0.25 for floats;
    then the recipe's "set" entries."""
    shape = recipe["shape"]
    axes = recipe["axes"]
    grids = np.indices(shape, dtype=np.uint64)
    value = sum(grids[i] * np.uint64(WEIGHTS[a]) for i, a in enumerate(axes))
    dtype = np.dtype(numpy_type(recipe))
    if dtype.kind == "f":
        data = (value.astype(np.float64) * 0.25).astype(dtype)
    else:
        unsigned = np.dtype("u%d" % dtype.itemsize).newbyteorder(dtype.byteorder)
        if dtype.itemsize < 8:
            value = value % np.uint64(1 << (dtype.itemsize * 8))
        data = value.astype(unsigned).view(dtype)
    for index, number in recipe.get("set", []):
        data[tuple(index)] = number
    return data


def numpy_type(recipe):
    if recipe["format"] == 2:
        return recipe["dtype"]
    names = {"uint8": "u1", "bool": "u1", "int8": "i1", "uint16": "<u2", "int16": "<i2",
             "uint32": "<u4", "int32": "<i4", "uint64": "<u8", "int64": "<i8",
             "float16": "<f2", "float32": "<f4", "float64": "<f8"}
    return names[recipe["dtype"]]


def ome_attributes(recipe):
    axes = []
    for name in recipe["axes"]:
        kind = {"t": "time", "c": "channel"}.get(name, "space")
        axis = {"name": name, "type": kind}
        if kind == "space" and recipe.get("unit"):
            axis["unit"] = recipe["unit"]
        axes.append(axis)
    if "axes_override" in recipe:
        axes = recipe["axes_override"]
    dataset = {"path": recipe.get("path", "0")}
    if "dataset_scale" in recipe:
        dataset["coordinateTransformations"] = [{"type": "scale", "scale": recipe["dataset_scale"]}]
    multiscale = {"version": recipe.get("version", "0.4"), "axes": axes, "datasets": [dataset]}
    if "scale" in recipe:
        multiscale["coordinateTransformations"] = [{"type": "scale", "scale": recipe["scale"]}]
    ome = {"multiscales": [multiscale]}
    if "labels" in recipe:
        ome["omero"] = {"channels": [{"label": label} for label in recipe["labels"]]}
    return ome


def chunk_indices(shape, chunks):
    counts = [-(-s // c) for s, c in zip(shape, chunks)]
    return list(np.ndindex(*counts))


def padded_chunk(data, index, chunks, fill):
    region = tuple(slice(i * c, (i + 1) * c) for i, c in zip(index, chunks))
    part = data[region]
    out = np.full(chunks, fill, dtype=data.dtype)
    out[tuple(slice(0, s) for s in part.shape)] = part
    return out


def encode(array, codecs, fill):
    """The stored bytes of one chunk (or inner chunk) under a codec list."""
    value = array
    for codec in codecs:
        name = codec["name"]
        config = codec.get("configuration", {})
        if name == "transpose":
            value = np.ascontiguousarray(value.transpose(config["order"]))
        elif name == "bytes":
            order = ">" if config.get("endian") == "big" else "<"
            value = value.astype(value.dtype.newbyteorder(order)).tobytes()
        elif name == "sharding_indexed":
            value = encode_shard(value, config, fill)
        elif name == "blosc":
            shuffle = {"noshuffle": 0, "shuffle": 1, "bitshuffle": 2}[config.get("shuffle", "shuffle")]
            value = numcodecs.Blosc(cname=config["cname"], clevel=config.get("clevel", 5),
                                    shuffle=shuffle).encode(value)
        elif name == "gzip":
            value = numcodecs.GZip(config.get("level", 5)).encode(value)
        elif name == "zstd":
            value = numcodecs.Zstd(config.get("level", 3)).encode(value)
        elif name == "crc32c":
            value = bytes(value) + struct.pack("<I", crc32c.crc32c(bytes(value)))
        else:
            raise ValueError("no encoder for " + name)
    return bytes(value)


def encode_shard(shard, config, fill):
    inner = config["chunk_shape"]
    missing = [tuple(i) for i in config.get("_missing_inner", [])]
    entries, blobs = [], []
    for index in chunk_indices(shard.shape, inner):
        spatial = tuple(index[-3:])
        if spatial in missing:
            entries.append((2**64 - 1, 2**64 - 1))
            continue
        region = tuple(slice(i * c, (i + 1) * c) for i, c in zip(index, inner))
        blob = encode(np.ascontiguousarray(shard[region]), config["codecs"], fill)
        entries.append((len(blob), blob))
    counts = [s // c for s, c in zip(shard.shape, inner)]
    index_codecs = config["index_codecs"]
    index_length = 16 * int(np.prod(counts)) + 4 * sum(1 for c in index_codecs if c["name"] == "crc32c")
    at_start = config.get("index_location", "end") == "start"
    offset = index_length if at_start else 0
    table = np.zeros(counts + [2], dtype=np.uint64)
    body = b""
    for flat, entry in enumerate(entries):
        position = np.unravel_index(flat, counts)
        if isinstance(entry[1], bytes):
            table[position] = (offset + len(body), len(entry[1]))
            body += entry[1]
        else:
            table[position] = entry
    index = encode(table, index_codecs, 0)
    return index + body if at_start else body + index


def write_v2(folder, recipe, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".zgroup"), "w") as f:
        json.dump({"zarr_format": 2}, f)
    with open(os.path.join(folder, ".zattrs"), "w") as f:
        json.dump(ome_attributes(recipe), f)
    compressor = numcodecs.get_codec(recipe["compressor"]) if recipe.get("compressor") else None
    array = zarr.open_array(os.path.join(folder, recipe.get("path", "0")), mode="w",
                            shape=recipe["shape"], chunks=recipe["chunks"], dtype=recipe["dtype"],
                            compressor=compressor, fill_value=recipe.get("fill", 0),
                            order=recipe.get("order", "C"),
                            dimension_separator=recipe.get("separator", "."))
    if not recipe.get("nodata"):
        array[...] = data
    separator = recipe.get("separator", ".")
    for index in recipe.get("omit", []):
        os.remove(os.path.join(folder, recipe.get("path", "0"), separator.join(map(str, index))))
    if "zarray_patch" in recipe:
        path = os.path.join(folder, recipe.get("path", "0"), ".zarray")
        with open(path) as f:
            meta = json.load(f)
        meta.update(recipe["zarray_patch"])
        with open(path, "w") as f:
            json.dump(meta, f)


def write_v3(folder, recipe, data):
    array_folder = os.path.join(folder, recipe.get("path", "0"))
    os.makedirs(array_folder, exist_ok=True)
    with open(os.path.join(folder, "zarr.json"), "w") as f:
        json.dump({"zarr_format": 3, "node_type": "group",
                   "attributes": {"ome": ome_attributes(recipe)}}, f)
    encoding = recipe.get("key_encoding", {"name": "default", "configuration": {"separator": "/"}})
    fill = recipe.get("fill", 0)
    meta = {"zarr_format": 3, "node_type": "array", "shape": recipe["shape"],
            "data_type": recipe["dtype"],
            "chunk_grid": {"name": "regular", "configuration": {"chunk_shape": recipe["chunks"]}},
            "chunk_key_encoding": encoding, "fill_value": fill, "codecs": recipe["codecs"]}
    meta.update(recipe.get("array_patch", {}))
    with open(os.path.join(array_folder, "zarr.json"), "w") as f:
        json.dump(meta, f)
    if recipe.get("nodata"):
        return
    separator = encoding.get("configuration", {}).get("separator",
                                                      "/" if encoding["name"] == "default" else ".")
    omit = [tuple(i) for i in recipe.get("omit", [])]
    for index in chunk_indices(recipe["shape"], recipe["chunks"]):
        if tuple(index) in omit:
            continue
        key = separator.join(map(str, index))
        if encoding["name"] == "default":
            key = "c" + separator + key
        path = os.path.join(array_folder, key)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        chunk = padded_chunk(data, index, recipe["chunks"], fill)
        with open(path, "wb") as f:
            f.write(encode(chunk, recipe["codecs"], fill))


def main():
    folder, recipe = sys.argv[1], json.loads(sys.argv[2])
    # A "nodata" recipe writes metadata only: its samples (gigabytes for the
    # large shapes) are never computed.
    data = None if recipe.get("nodata") else sample_values(recipe)
    (write_v2 if recipe["format"] == 2 else write_v3)(folder, recipe, data)


if __name__ == "__main__":
    main()
