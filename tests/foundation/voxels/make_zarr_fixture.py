"""Writes one OME-Zarr image for the reader tests.

usage: make_zarr_fixture.py FOLDER SPEC_JSON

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


def sample_values(spec):
    """t x 7001 + c x 1031 + z x 131 + y x 13 + x, wrapped to the sample
    width (stored as its bit pattern for signed types), x 0.25 for floats;
    then the spec's "set" entries."""
    shape = spec["shape"]
    axes = spec["axes"]
    grids = np.indices(shape, dtype=np.uint64)
    value = sum(grids[i] * np.uint64(WEIGHTS[a]) for i, a in enumerate(axes))
    dtype = np.dtype(numpy_type(spec))
    if dtype.kind == "f":
        data = (value.astype(np.float64) * 0.25).astype(dtype)
    else:
        unsigned = np.dtype("u%d" % dtype.itemsize).newbyteorder(dtype.byteorder)
        if dtype.itemsize < 8:
            value = value % np.uint64(1 << (dtype.itemsize * 8))
        data = value.astype(unsigned).view(dtype)
    for index, number in spec.get("set", []):
        data[tuple(index)] = number
    return data


def numpy_type(spec):
    if spec["format"] == 2:
        return spec["dtype"]
    names = {"uint8": "u1", "bool": "u1", "int8": "i1", "uint16": "<u2", "int16": "<i2",
             "uint32": "<u4", "int32": "<i4", "float32": "<f4", "float64": "<f8"}
    return names[spec["dtype"]]


def ome_attributes(spec):
    axes = []
    for name in spec["axes"]:
        kind = {"t": "time", "c": "channel"}.get(name, "space")
        axis = {"name": name, "type": kind}
        if kind == "space" and spec.get("unit"):
            axis["unit"] = spec["unit"]
        axes.append(axis)
    if "axes_override" in spec:
        axes = spec["axes_override"]
    dataset = {"path": spec.get("path", "0")}
    if "dataset_scale" in spec:
        dataset["coordinateTransformations"] = [{"type": "scale", "scale": spec["dataset_scale"]}]
    multiscale = {"version": "0.4", "axes": axes, "datasets": [dataset]}
    if "scale" in spec:
        multiscale["coordinateTransformations"] = [{"type": "scale", "scale": spec["scale"]}]
    ome = {"multiscales": [multiscale]}
    if "labels" in spec:
        ome["omero"] = {"channels": [{"label": label} for label in spec["labels"]]}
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
    counts = [s // c for s, c in zip(shard.shape[-3:], inner[-3:])]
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


def write_v2(folder, spec, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, ".zgroup"), "w") as f:
        json.dump({"zarr_format": 2}, f)
    with open(os.path.join(folder, ".zattrs"), "w") as f:
        json.dump(ome_attributes(spec), f)
    compressor = numcodecs.get_codec(spec["compressor"]) if spec.get("compressor") else None
    array = zarr.open_array(os.path.join(folder, spec.get("path", "0")), mode="w",
                            shape=spec["shape"], chunks=spec["chunks"], dtype=spec["dtype"],
                            compressor=compressor, fill_value=spec.get("fill", 0),
                            dimension_separator=spec.get("separator", "."))
    if not spec.get("nodata"):
        array[...] = data
    separator = spec.get("separator", ".")
    for index in spec.get("omit", []):
        os.remove(os.path.join(folder, spec.get("path", "0"), separator.join(map(str, index))))
    if "zarray_patch" in spec:
        path = os.path.join(folder, spec.get("path", "0"), ".zarray")
        with open(path) as f:
            meta = json.load(f)
        meta.update(spec["zarray_patch"])
        with open(path, "w") as f:
            json.dump(meta, f)


def write_v3(folder, spec, data):
    array_folder = os.path.join(folder, spec.get("path", "0"))
    os.makedirs(array_folder, exist_ok=True)
    with open(os.path.join(folder, "zarr.json"), "w") as f:
        json.dump({"zarr_format": 3, "node_type": "group",
                   "attributes": {"ome": ome_attributes(spec)}}, f)
    encoding = spec.get("key_encoding", {"name": "default", "configuration": {"separator": "/"}})
    fill = spec.get("fill", 0)
    meta = {"zarr_format": 3, "node_type": "array", "shape": spec["shape"],
            "data_type": spec["dtype"],
            "chunk_grid": {"name": "regular", "configuration": {"chunk_shape": spec["chunks"]}},
            "chunk_key_encoding": encoding, "fill_value": fill, "codecs": spec["codecs"]}
    meta.update(spec.get("array_patch", {}))
    with open(os.path.join(array_folder, "zarr.json"), "w") as f:
        json.dump(meta, f)
    if spec.get("nodata"):
        return
    separator = encoding.get("configuration", {}).get("separator",
                                                      "/" if encoding["name"] == "default" else ".")
    omit = [tuple(i) for i in spec.get("omit", [])]
    for index in chunk_indices(spec["shape"], spec["chunks"]):
        if tuple(index) in omit:
            continue
        key = separator.join(map(str, index))
        if encoding["name"] == "default":
            key = "c" + separator + key
        path = os.path.join(array_folder, key)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        chunk = padded_chunk(data, index, spec["chunks"], fill)
        with open(path, "wb") as f:
            f.write(encode(chunk, spec["codecs"], fill))


def main():
    folder, spec = sys.argv[1], json.loads(sys.argv[2])
    data = sample_values(spec)
    (write_v2 if spec["format"] == 2 else write_v3)(folder, spec, data)


if __name__ == "__main__":
    main()
