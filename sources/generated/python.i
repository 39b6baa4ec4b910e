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
        (z, y, x, channels) of uint8, uint16, uint32, float32 or float16."""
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
        """The box of voxels (offset and size as (x, y, z) in voxels of the pyramid level,
        by default the finest, GetPyramidHeight()) as a new NumPy array of shape
        (z, y, x[, channels]); parts no block covers are zero."""
        if level is None:
            level = self.GetPyramidHeight()
        raster = GetCustomBlock(self, frame, level, Vec3(*offset), Vec3(*size), True)
        return GetRasterAsNumpyArray(raster, with_channels)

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


def ReaderFromNumpy(array):
    """A source over a copy of a NumPy array (shapes and types as Raster.FromNumpy),
    for ConvertToProject."""
    return DataProvider(RasterReader(Raster.FromNumpy(array)))


def ConvertToProject(source, folder, name, progress=None, as_mask=False):
    """Converts a reader (an opened source, a filter over one, or ReaderFromNumpy) into the project
    folder/name/name.vqg and waits for the end; progress(percent) is called while it
    runs. Returns the path of the project; raises RuntimeError when it fails."""
    import os
    import time
    project = CreateProject(folder, name, as_mask)
    driver = ConversionDriver(as_mask)
    driver.SetInput(source)
    driver.SetOutput(project)
    driver.StartAsynchronous()
    while driver.GetPercentage() < 100.0:
        if progress:
            progress(driver.GetPercentage())
        time.sleep(0.05)
    if progress:
        progress(100.0)
    succeeded, error = driver.Succeeded(), driver.GetLastError()
    del driver, project
    if not succeeded:
        raise RuntimeError(error or "the conversion failed")
    return os.path.join(folder, name, name + ".vqg")
%}
