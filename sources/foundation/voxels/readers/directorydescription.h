#pragma once
// DirectoryDescription: what an input folder holds, found from one file in
// it: the format of that file and the series of files it belongs to, in
// the order their planes are meant to be stacked. A series is the files of
// the reference file's folder with the same extension whose names differ
// from it only in the last run of digits ("img_7.tif" belongs with
// "img_2.tif" and "img_10.tif"), ordered by that number. Runs on the
// caller's thread; the object is not shared.
#include <string>
#include <vector>

class DirectoryDescription {
 public:
  enum FileType {
    Unknown = 0,
    Imaris = 1,
    DICOM = 2,
    TIFF = 3,
    PNG = 4,
    JPEG = 5,
    BMP = 6,
    VSI = 7,
    OIR = 8,
    ND2 = 9,
    CZI = 10,
    SLD = 11,
    NIfTI = 12,
    NRRD = 13,
    MRC = 14,
    LIF = 15,
    JPEG2000 = 16,
    // An OME-Zarr image, named by its ".zattrs" or "zarr.json".
    OMEZarr = 17,
    // A TCF file (HDF5): refractive-index and fluorescence images.
    TCF = 18,
  };

  DirectoryDescription() = default;

  // Describes the reference file's folder. With `wholeFolder` false the list
  // is the reference file's series (a warning names the numbers a numbered
  // series skips); with it true every file of the folder of the reference
  // file's type, in natural order (numbers by value). A reference file that
  // does not exist is reported and gives type Unknown and an empty list.
  void InspectByReferenceFile(std::string referenceFile, bool wholeFolder);
  FileType GetFileType() const { return m_type; }
  // Paths in stacking order: the reference file's folder joined with each
  // file name.
  std::vector<std::string> GetFileList() const { return m_files; }

  // The format of one file, by its extension (case ignored; ".zattrs" and
  // the name "zarr.json" are OME-Zarr), or for a file without a known one
  // by the DICOM marker "DICM" at byte 128.
  static FileType FileTypeOf(const std::string& path);

 private:
  FileType m_type = Unknown;
  std::vector<std::string> m_files;
};
