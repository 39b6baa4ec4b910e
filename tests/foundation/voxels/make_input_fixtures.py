"""Writes the inputs a user would convert, as common writers make them.

usage: make_input_fixtures.py FOLDER

Values follow formulas the C++ test repeats (see volumeinput_test.cpp):
hyperstack voxels hold 1000 c + 100 z + 10 t + y * width + x.
"""
import os
import struct
import subprocess
import sys
import zlib

import numpy as np
import tifffile


def hyperstack(t, z, c, y, x, dtype):
    tt, zz, cc, yy, xx = np.indices((t, z, c, y, x))
    return (1000 * cc + 100 * zz + 10 * tt + yy * x + xx).astype(dtype)


def write_ome_zarr(zgroup, zcyx):
    import json
    import numcodecs
    import zarr
    folder = os.path.dirname(zgroup)
    czyx = np.ascontiguousarray(zcyx.transpose(1, 0, 2, 3))
    zarr.open_array(os.path.join(folder, "0"), mode="w", shape=czyx.shape, chunks=(1, 2, 4, 5),
                    dtype="<u2", compressor=numcodecs.Blosc("lz4", 5, 1))[...] = czyx
    axes = [{"name": "c", "type": "channel"}] + [
        {"name": n, "type": "space", "unit": "micrometer"} for n in "zyx"]
    with open(zgroup, "w") as f:
        json.dump({"zarr_format": 2}, f)
    with open(os.path.join(folder, ".zattrs"), "w") as f:
        json.dump({"multiscales": [{"version": "0.4", "axes": axes, "datasets": [
            {"path": "0", "coordinateTransformations": [{"type": "scale", "scale": [1, 2, 0.5, 0.5]}]}]}]}, f)


def write_imaris(path, zcyx):
    import h5py
    text = lambda value: np.frombuffer(str(value).encode(), dtype="S1")
    with h5py.File(path, "w") as f:
        for channel in range(zcyx.shape[1]):
            f.create_dataset("DataSet/ResolutionLevel 0/TimePoint 0/Channel %d/Data" % channel,
                             data=zcyx[:, channel])
        z, _, y, x = zcyx.shape
        image = f.require_group("DataSetInfo/Image")
        for name, value in {"X": x, "Y": y, "Z": z, "Unit": "um", "ExtMin0": 0, "ExtMin1": 0,
                            "ExtMin2": 0, "ExtMax0": x * 0.5, "ExtMax1": y * 0.5, "ExtMax2": z * 2}.items():
            image.attrs.create(name, text(value))
        f.require_group("DataSetInfo/TimeInfo").attrs.create("FileTimePoints", text(1))


def czi_segment(kind, data):
    """A CZI segment: its NUL-padded id, allocated and used sizes, its data."""
    return kind.ljust(16, b"\0") + struct.pack("<qq", len(data), len(data)) + data


def czi_entry(pixel_type, position, dimensions):
    """A directory entry (schema DV) and its dimension entries."""
    entry = b"DV" + struct.pack("<iqiiB5xi", pixel_type, position, 0, 0, 0, len(dimensions))
    for name, start, size in dimensions:
        entry += name.ljust(4, b"\0") + struct.pack("<iifi", start, size, float(start), size)
    return entry


def write_czi(path, zcyx):
    """A CZI file as a microscope's software lays it out: the file header,
    the XML metadata, one uncompressed Gray16 sub-block per plane and
    channel, a thumbnail attachment with its directory, the sub-block
    directory last."""
    z, c, y, x = zcyx.shape
    xml = ("<ImageDocument><Metadata><Information><Image><SizeX>%d</SizeX><SizeY>%d</SizeY>"
           "<SizeZ>%d</SizeZ><SizeC>%d</SizeC><PixelType>Gray16</PixelType><Dimensions><Channels>%s"
           "</Channels></Dimensions></Image></Information><Scaling><Items>"
           "<Distance Id=\"X\"><Value>5e-07</Value></Distance><Distance Id=\"Y\"><Value>5e-07</Value>"
           "</Distance><Distance Id=\"Z\"><Value>2e-06</Value></Distance></Items></Scaling>"
           "</Metadata></ImageDocument>") % (x, y, z, c, "".join(
               '<Channel Name="ch%d"/>' % k for k in range(c)))
    out = bytearray(czi_segment(b"ZISRAWFILE", bytes(80)))
    metadata = len(out)
    out += czi_segment(b"ZISRAWMETADATA", struct.pack("<ii248x", len(xml), 0) + xml.encode())
    entries = []
    for plane in range(z):
        for channel in range(c):
            dimensions = [(b"X", 0, x), (b"Y", 0, y), (b"Z", plane, 1), (b"C", channel, 1), (b"T", 0, 1)]
            pixels = zcyx[plane, channel].astype("<u2").tobytes()
            head = struct.pack("<iiq", 0, 0, len(pixels)) + czi_entry(1, len(out), dimensions)
            entries.append(czi_entry(1, len(out), dimensions))
            out += czi_segment(b"ZISRAWSUBBLOCK", head.ljust(256, b"\0") + pixels)
    thumbnail = bytes(range(64))
    attachment = len(out)
    attachment_entry = b"A1" + bytes(10) + struct.pack("<qi16x", attachment, 0) + b"JPG".ljust(8, b"\0") \
        + b"Thumbnail".ljust(80, b"\0")
    out += czi_segment(b"ZISRAWATTACH", struct.pack("<q8x", len(thumbnail)) + attachment_entry
                       + bytes(112) + thumbnail)
    attachments = len(out)
    out += czi_segment(b"ZISRAWATTDIR", struct.pack("<i252x", 1) + attachment_entry)
    directory = len(out)
    out += czi_segment(b"ZISRAWDIRECTORY", struct.pack("<i124x", len(entries)) + b"".join(entries))
    struct.pack_into("<qq4xq", out, 32 + 52, directory, metadata, attachments)
    with open(path, "wb") as czi:
        czi.write(out)


def write_lif(path, zcyx):
    """A LIF file: the UTF-16 XML description, then one memory block
    holding the channels one stack after the other."""
    z, c, y, x = zcyx.shape
    channels = "".join('<ChannelDescription DataType="0" Resolution="16" BytesInc="%d"/>'
                       % (k * 2 * x * y * z) for k in range(c))
    dimensions = "".join('<DimensionDescription DimID="%d" NumberOfElements="%d" Length="%s" '
                         'BytesInc="%d"/>' % (dim, count, length, step) for dim, count, length, step in
                         ((1, x, "%g" % (x * 5e-7), 2), (2, y, "%g" % (y * 5e-7), 2 * x),
                          (3, z, "%g" % (z * 2e-6), 2 * x * y)))
    xml = ('<LMSDataContainerHeader Version="2"><Element Name="cells"><Data><Image><ImageDescription>'
           '<Channels>%s</Channels><Dimensions>%s</Dimensions></ImageDescription></Image></Data>'
           '<Memory Size="%d" MemoryBlockID="MemBlock_1"/></Element></LMSDataContainerHeader>'
           % (channels, dimensions, zcyx.nbytes))
    text = xml.encode("utf-16-le")
    name = "MemBlock_1".encode("utf-16-le")
    data = np.ascontiguousarray(zcyx.transpose(1, 0, 2, 3)).astype("<u2").tobytes()
    out = struct.pack("<iiBi", 0x70, len(text) + 5, 0x2A, len(xml)) + text
    out += struct.pack("<iiBqBi", 0x70, 0, 0x2A, len(data), 0x2A, len("MemBlock_1")) + name + data
    with open(path, "wb") as lif:
        lif.write(out)


def png_bytes(grey):
    """An 8-bit grey PNG, written chunk by chunk as small writers do."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    height, width = grey.shape
    rows = b"".join(b"\0" + row.tobytes() for row in grey)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def bmp_bytes(grey):
    """A 24-bit bottom-up BMP with rows padded to four bytes."""
    height, width = grey.shape
    stride = (3 * width + 3) // 4 * 4
    pixels = b"".join(np.repeat(row, 3).tobytes().ljust(stride, b"\0") for row in grey[::-1])
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54) + info + pixels


def jpeg_bytes(grey):
    """A grey JPEG from Debian's cjpeg, as a camera's tool chain would make it."""
    height, width = grey.shape
    pgm = b"P5 %d %d 255\n" % (width, height) + grey.tobytes()
    return subprocess.run(["/usr/bin/cjpeg", "-quality", "100"], input=pgm, capture_output=True,
                          check=True).stdout


def main(folder):
    def path(*names):
        full = os.path.join(folder, *names)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    # ImageJ hyperstacks: two channels of three planes at 0.5 x 0.5 x 2 um;
    # two frames of three planes without sizes.
    zcyx = hyperstack(1, 3, 2, 4, 5, np.uint16)[0]
    tifffile.imwrite(path("zcyx.tif"), zcyx, imagej=True, resolution=(2.0, 2.0),
                     metadata={"axes": "ZCYX", "spacing": 2.0, "unit": "um"})
    tzyx = hyperstack(2, 3, 1, 4, 5, np.uint8)[:, :, 0]
    tifffile.imwrite(path("tzyx.tif"), tzyx, imagej=True, metadata={"axes": "TZYX"})

    # OME-TIFF: channel-major (XYZCT) in micrometres; a stack in nanometres.
    czyx = np.ascontiguousarray(np.moveaxis(hyperstack(1, 3, 2, 4, 5, np.uint8)[0], 1, 0))
    tifffile.imwrite(path("czyx.ome.tif"), czyx,
                     metadata={"axes": "CZYX", "PhysicalSizeX": 1.5, "PhysicalSizeXUnit": "\u00b5m",
                               "PhysicalSizeY": 1.5, "PhysicalSizeYUnit": "\u00b5m",
                               "PhysicalSizeZ": 4.0, "PhysicalSizeZUnit": "\u00b5m"})
    zyx = hyperstack(1, 4, 1, 4, 5, np.uint16)[0, :, 0]
    tifffile.imwrite(path("nm.ome.tif"), zyx,
                     metadata={"axes": "ZYX", "PhysicalSizeX": 250, "PhysicalSizeXUnit": "nm",
                               "PhysicalSizeY": 250, "PhysicalSizeYUnit": "nm",
                               "PhysicalSizeZ": 800, "PhysicalSizeZUnit": "nm"})

    # A photo: RGB at 72 dots per inch.
    tifffile.imwrite(path("photo.tif"), np.full((4, 5, 3), 7, np.uint8), photometric="rgb",
                     resolution=(72, 72), resolutionunit="INCH")

    # Multi-page files beside each other: each is a volume of its own.
    for index in (1, 2):
        tifffile.imwrite(path("siblings", "stack_%d.tif" % index),
                         np.full((4, 4, 5), index, np.uint8), photometric="minisblack")

    # A folder of slices, one of them 16-bit; a folder with one odd-sized slice.
    tifffile.imwrite(path("mixed", "slice_1.tif"), np.ones((4, 5), np.uint8))
    tifffile.imwrite(path("mixed", "slice_2.tif"), np.ones((4, 5), np.uint16))
    for index in (1, 2, 3):
        shape = (4, 6) if index == 2 else (4, 5)
        tifffile.imwrite(path("odd", "slice_%d.tif" % index), np.full(shape, index, np.uint8))

    # The same two channels as an OME-Zarr image (zarr-python, Blosc LZ4),
    # as an Imaris file (h5py) and as CZI and LIF files, in folders of
    # their own.
    write_ome_zarr(path("formats", "cells.zarr", ".zgroup"), zcyx)
    write_imaris(path("formats", "cells.ims"), zcyx)
    write_czi(path("formats", "cells.czi"), zcyx)
    write_lif(path("formats", "cells.lif"), zcyx)

    # Picture series with one odd-sized slice, as PNG, JPEG and BMP.
    for kind, encode in (("png", png_bytes), ("jpg", jpeg_bytes), ("bmp", bmp_bytes)):
        for index in (1, 2, 3):
            shape = (8, 16) if index == 2 else (8, 8)
            with open(path("odd_" + kind, "slice_%d.%s" % (index, kind)), "wb") as picture:
                picture.write(encode(np.full(shape, 40 * index, np.uint8)))

    # What cannot be converted.
    tifffile.imwrite(path("uint64.tif"), np.zeros((4, 5), np.uint64))
    open(path("empty.tif"), "wb").close()
    with open(path("text.tif"), "w") as text:
        text.write("not an image\n")
    with open(path("zcyx.tif"), "rb") as whole, open(path("truncated.tif"), "wb") as cut:
        cut.write(whole.read()[:300])
    with open(path("scan.czi"), "wb") as czi:
        czi.write(b"ZISRAWFILE" + bytes(118))
    with open(path("scan.nd2"), "wb") as nd2:
        nd2.write(bytes(64))
    with open(path("scan.vsi"), "wb") as vsi:
        vsi.write(bytes(64))
    with open(path("notes.xyz"), "w") as unknown:
        unknown.write("1 2 3\n")


if __name__ == "__main__":
    main(sys.argv[1])
