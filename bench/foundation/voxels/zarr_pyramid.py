"""The side-by-side writer of the conversion benchmark: reads the benchmark's
multi-page TIFF and writes it with Debian's zarr as a 4-level pyramid of
128^3 chunks compressed with Blosc LZ4 (byte shuffle), each coarser level the
2 x 2 x 2 mean of the one below (the levels of the engine's project of the
1 GiB volume). Blosc uses every core the process may run on. Prints one line:
"seconds <s> cpu <CPU s> bytes <output bytes> peak <max RSS bytes>"."""
import os
import resource
import sys
import time

import numcodecs
import numpy
import tifffile
import zarr


def mean_of_eight(level):
    z, y, x = (d // 2 * 2 for d in level.shape)
    v = level[:z, :y, :x].astype(numpy.uint32)
    s = (v[0::2, 0::2, 0::2] + v[1::2, 0::2, 0::2] + v[0::2, 1::2, 0::2] + v[1::2, 1::2, 0::2] +
         v[0::2, 0::2, 1::2] + v[1::2, 0::2, 1::2] + v[0::2, 1::2, 1::2] + v[1::2, 1::2, 1::2])
    return ((s + 4) // 8).astype(numpy.uint16)


def folder_bytes(path):
    total = 0
    for root, _, files in os.walk(path):
        total += sum(os.path.getsize(os.path.join(root, f)) for f in files)
    return total


def main(tiff, output):
    numcodecs.blosc.set_nthreads(len(os.sched_getaffinity(0)))
    compressor = numcodecs.Blosc(cname="lz4", clevel=5, shuffle=numcodecs.Blosc.SHUFFLE)
    started = time.perf_counter()
    volume = tifffile.imread(tiff)
    group = zarr.open_group(output, mode="w")
    level = volume
    for index in range(4):
        group.create_dataset(str(index), data=level, chunks=(128, 128, 128),
                             compressor=compressor, overwrite=True)
        if index < 3:
            level = mean_of_eight(level)
    seconds = time.perf_counter() - started
    usage = resource.getrusage(resource.RUSAGE_SELF)
    cpu = usage.ru_utime + usage.ru_stime
    print("seconds %f cpu %f bytes %d peak %d" % (seconds, cpu, folder_bytes(output),
                                                  usage.ru_maxrss * 1024))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
