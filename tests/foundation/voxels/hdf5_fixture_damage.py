"""Damage for the HDF5 fixture writers (make_imaris_fixture.py,
make_tcf_fixture.py): files that the HDF5 library opens but whose samples
cannot be read."""
import h5py
import numpy as np

# A filter number the HDF5 library has no filter for (LZ4's registered one).
MISSING_FILTER = 32004
# Where a version 0 or 1 superblock keeps the end-of-file address.
END_OF_FILE_ADDRESS_AT = 40


def missing_filter_options():
    """Options of create_dataset that name MISSING_FILTER; h5py writes it as
    optional (skipped on writing), require_missing_filter then marks it
    required."""
    return {"chunks": True, "compression": MISSING_FILTER, "allow_unknown_filter": True}


def require_missing_filter(path):
    """Marks MISSING_FILTER required in every filter pipeline message: filter
    number, name length 0, flags 1 (optional) become flags 0."""
    with open(path, "rb") as raw:
        data = raw.read()
    optional = MISSING_FILTER.to_bytes(2, "little") + b"\0\0\x01\0"
    assert optional in data
    with open(path, "wb") as raw:
        raw.write(data.replace(optional, optional[:4] + b"\0\0"))


def write_last_and_cut(path, name, data):
    """Writes the contiguous data set `name` last, so that its samples end
    the file, then cuts the file in the middle of them and sets the
    superblock's end-of-file address to the cut: the superblock agrees with
    the file's length, the data set reaches past it."""
    with h5py.File(path, "r+") as f:
        f.create_dataset(name, data=data)
    with h5py.File(path, "r") as f:
        data_set = f[name].id
        cut = data_set.get_offset() + data_set.get_storage_size() // 2
        assert data_set.get_offset() + data_set.get_storage_size() == f.id.get_filesize()
    with open(path, "r+b") as raw:
        assert raw.read(9)[8] in (0, 1), "a version 0 or 1 superblock"
        raw.truncate(cut)
        raw.seek(END_OF_FILE_ADDRESS_AT)
        raw.write(np.uint64(cut).tobytes())
