"""The side-by-side reader of the import benchmark.

usage: import_reference.py write FOLDER     writes volume.zarr and volume.ims once
       import_reference.py read-zarr FOLDER reads the OME-Zarr with zarr-python
       import_reference.py read-ims FOLDER  reads the Imaris file with h5py

The volume: 1 GiB of uint16 smooth noise, 1024 x 1024 x 512 (x y z), as an
OME-Zarr (format 2, 128^3 chunks, Blosc LZ4 with byte shuffle) and as an
Imaris-style HDF5 file (one level, 128^3 HDF5 chunks, uncompressed). The
readers print "seconds <wall s>" for reading the whole volume, Blosc using
every core the process may run on.
"""
import json
import os
import sys
import time

import h5py
import numcodecs
import numpy as np
import zarr

SHAPE = (512, 1024, 1024)


def slab(z0, z1):
    z, y, x = np.ogrid[z0:z1, 0:SHAPE[1], 0:SHAPE[2]]
    wave = np.sin(x * 0.013 + z * 0.007) * np.cos(y * 0.011 - z * 0.005) + 0.5 * np.sin((x + y) * 0.031 + z * 0.023)
    grain = (np.arange((z1 - z0) * SHAPE[1] * SHAPE[2], dtype=np.uint64) * 2654435761 >> 20) & 255
    return (20000 + 12000 * wave + grain.reshape(z1 - z0, SHAPE[1], SHAPE[2])).astype(np.uint16)


def write(folder):
    os.makedirs(folder, exist_ok=True)
    store = os.path.join(folder, "volume.zarr")
    array = zarr.open_array(os.path.join(store, "0"), mode="w", shape=SHAPE, chunks=(128, 128, 128),
                            dtype="<u2", compressor=numcodecs.Blosc("lz4", 5, numcodecs.Blosc.SHUFFLE))
    with open(os.path.join(store, ".zattrs"), "w") as f:
        axes = [{"name": n, "type": "space", "unit": "micrometer"} for n in "zyx"]
        json.dump({"multiscales": [{"version": "0.4", "axes": axes, "datasets": [{"path": "0"}]}]}, f)
    with h5py.File(os.path.join(folder, "volume.ims"), "w") as ims:
        data = ims.create_dataset("DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data", shape=SHAPE,
                                  dtype="u2", chunks=(128, 128, 128))
        for z0 in range(0, SHAPE[0], 128):
            block = slab(z0, z0 + 128)
            array[z0:z0 + 128] = block
            data[z0:z0 + 128] = block
        text = lambda value: np.frombuffer(str(value).encode(), dtype="S1")
        image = ims.require_group("DataSetInfo/Image")
        for name, value in {"X": SHAPE[2], "Y": SHAPE[1], "Z": SHAPE[0], "Unit": "um", "ExtMin0": 0,
                            "ExtMin1": 0, "ExtMin2": 0, "ExtMax0": SHAPE[2], "ExtMax1": SHAPE[1],
                            "ExtMax2": SHAPE[0]}.items():
            image.attrs.create(name, text(value))
        ims.require_group("DataSetInfo/TimeInfo").attrs.create("FileTimePoints", text(1))


def main():
    action, folder = sys.argv[1], sys.argv[2]
    if action == "write":
        write(folder)
        return
    numcodecs.blosc.set_nthreads(len(os.sched_getaffinity(0)))
    started = time.perf_counter()
    if action == "read-zarr":
        zarr.open_array(os.path.join(folder, "volume.zarr", "0"), mode="r")[...]
    else:
        with h5py.File(os.path.join(folder, "volume.ims"), "r") as ims:
            ims["DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Data"][...]
    print("seconds %f" % (time.perf_counter() - started))


if __name__ == "__main__":
    main()
