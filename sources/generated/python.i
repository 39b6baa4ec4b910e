// What only Python scripts get: NumPy arrays of rasters and project boxes,
// the embedded interpreter's functions, a synchronous conversion, readable
// values and signatures in the docstrings.
%{
#include "pyvelquor/pyvelquor.h"
#include "pyvelquor/silerovadmodel.h"
%}

// Voice-activity detectors made in this process ask silero_vad.
%init %{
  Pyvelquor::RegisterVoiceActivityModel();
%}

// A refused array comes back as the Python error the conversion set.
%exception Pyvelquor::GetRasterFromNumpyArray {
  $action
  if (PyErr_Occurred()) SWIG_fail;
}
%include "pyvelquor/pyvelquor.h"

%extend Raster {
%pythoncode %{
    def ToNumpy(self, with_channels=True):
        """A new NumPy array holding a copy of the voxels: shape (z, y, x, channels),
        or (z, y, x) without channels (then x and the channels interleave)."""
        return GetRasterAsNumpyArray(self, with_channels)

    @staticmethod
    def FromNumpy(array):
        """A new raster holding a copy of a NumPy array of shape (y, x), (z, y, x) or
        (z, y, x, channels) of uint8, uint16, uint32, float32, float16 or bool (as uint8),
        any strides and byte order. Raises TypeError or ValueError for other types and
        shapes, MemoryError for an array larger than one raster may take."""
        return GetRasterFromNumpyArray(array)

    def __array__(self, dtype=None):
        array = self.ToNumpy(Raster.GetChannelCount(self.GetDataType()) > 1)
        return array if dtype is None else array.astype(dtype)

    def __repr__(self):
        size = self.GetSize()
        return "Raster(%s, x=%d, y=%d, z=%d)" % (_enum_name(Raster, self.GetDataType()),
                                                 size.x, size.y, size.z)
%}
}

%extend ProjectIO::Project {
%pythoncode %{
    def ReadBox(self, offset, size, level=None, frame=0, with_channels=True):
        """The box of voxels (offset and size as (x, y, z) whole voxels of the pyramid level,
        by default the finest, GetPyramidHeight()) as a new NumPy array of shape
        (z, y, x[, channels]); parts outside the volume are zero. Raises ValueError for
        a level, frame or box the project does not have, OSError for a block of the box
        the project file no longer holds intact, MemoryError for a box larger than one
        raster may take."""
        if level is None:
            level = self.GetPyramidHeight()
        return GetProjectBoxAsNumpyArray(self, _whole_number(frame, "frame"), _whole_number(level, "level"),
                                         _voxel_triple(offset, "offset"), _voxel_triple(size, "size"),
                                         with_channels)

    def __repr__(self):
        if not self.Valid():
            return "Project(not opened)"
        size = self.GetProjectDimensionsInUnitVoxels()
        return "Project(%r, x=%d, y=%d, z=%d, frames=%d)" % (
            self.GetPathToVqgFile(), size.x, size.y, size.z, self.GetFrameCount())
%}
}

%extend glm::ivec3 {
%pythoncode %{
    def __repr__(self):
        return "IVec3(%d, %d, %d)" % (self.x, self.y, self.z)

    def __iter__(self):
        return iter((self.x, self.y, self.z))
%}
}

%extend glm::vec3 {
%pythoncode %{
    def __repr__(self):
        return "Vec3(%g, %g, %g)" % (self.x, self.y, self.z)

    def __iter__(self):
        return iter((self.x, self.y, self.z))
%}
}

%extend VolumeLibrary::LibraryEntry {
%pythoncode %{
    def __repr__(self):
        return "LibraryEntry(name=%r, path=%r)" % (self.name, self.path)
%}
}

%pythoncode %{
def _enum_name(owner, value):
    names = [name for name in dir(owner) if name.isupper() and getattr(owner, name) == value]
    return names[0] if names else str(value)


def _whole_number(value, what):
    """value as an int, for integers and floats without a fraction."""
    import numbers
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real) and float(value).is_integer():
        return int(value)
    raise TypeError("%s must be a whole number, got %r" % (what, value))


def _voxel_triple(values, what):
    """(x, y, z) whole numbers within 32 bits as an IVec3."""
    triple = [_whole_number(value, what) for value in values]
    if len(triple) != 3:
        raise ValueError("%s must be (x, y, z), got %r" % (what, values))
    if any(not -2**31 <= value < 2**31 for value in triple):
        raise ValueError("%s %r is beyond 32-bit voxel positions" % (what, tuple(triple)))
    return IVec3(*triple)


def ReaderFromNumpy(array):
    """A source over a copy of a NumPy array (shapes and types as Raster.FromNumpy),
    for ConvertToProject."""
    return DataProvider(RasterReader(Raster.FromNumpy(array)))


def _is_plain_name(name):
    """One path component, as project names must be."""
    return name not in ("", ".", "..") and not any(character in name for character in "/\\\0")


def _wait_for(driver, progress):
    """Polls the conversion to its end. What the wait raises (Ctrl-C, an error of
    the callback) cancels the conversion before it passes on."""
    import time
    try:
        while driver.GetPercentage() < 100.0:
            if progress:
                progress(driver.GetPercentage())
            time.sleep(0.05)
    except BaseException:
        driver.Cancel()
        while not driver.IsFinished():
            time.sleep(0.01)
        raise
    if progress:
        progress(100.0)


def ConvertToProject(source, folder, name, progress=None, as_mask=False):
    """Converts a reader (an opened source, a filter over one, or ReaderFromNumpy) into the project
    folder/name/name.vqg and waits for the end; progress(percent) is called while it
    runs. Returns the path of the project; raises RuntimeError when it fails. A project
    already there is replaced only by a finished one: a failure, or an exception while
    it waits (Ctrl-C, one of progress, which then passes on), leaves it as it was."""
    import os
    # The project is built beside its place and moved in when finished; a
    # mask conversion builds its one file beside the mask and renames it
    # over the mask when finished (and refuses labels that do not fit the
    # project).
    staging = None if as_mask or not _is_plain_name(name) else ProjectStaging(folder, name)
    target = CreateProject(folder, name, True) if as_mask else staging.Create() if staging else Project()
    if not target.IsConverting():
        cause = (staging and staging.GetError()) or ("the name must be one plain path component, the folder "
                                                     "writable and no project of that name open")
        raise RuntimeError("cannot create the project %r in %r: %s" % (name, folder, cause))
    driver = ConversionDriver(as_mask)
    try:
        driver.SetInput(source)
        driver.SetOutput(target)
        driver.StartAsynchronous()
        _wait_for(driver, progress)
        succeeded, error = driver.Succeeded(), driver.GetLastError()
    except BaseException:
        del driver, target
        if staging:
            staging.Discard()
        raise
    # The project closes with its last handle, before it may be moved.
    del driver, target
    if not succeeded:
        if staging:
            staging.Discard()
        raise RuntimeError(error or "the conversion failed")
    if staging and not staging.Commit():
        staging.Discard()
        raise RuntimeError(staging.GetError())
    return os.path.join(folder, name, name + ".vqg")
%}
