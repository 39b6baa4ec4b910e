#pragma once
// DICOMFileInfo: the parsed header of one DICOM file, as DICOMParser leaves
// it: the attributes that describe the image and its place in a series, and
// where the pixel data lies in the file. A plain value; fetching pixel bytes
// opens the file through the current storage on the calling thread, so
// several threads may fetch from copies at once.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat2x3.hpp>
#include <glm/vec3.hpp>

// The value representation of an element as the header walk knows it: 0 to
// 26 the two-letter codes in the order of kDICOMTypeCodes, then "Implicit"
// for every element of an implicit-VR data set.
enum DICOM_eType {
  DICOM_AE,
  DICOM_AS,
  DICOM_AT,
  DICOM_CS,
  DICOM_DA,
  DICOM_DS,
  DICOM_DT,
  DICOM_FL,
  DICOM_FD,
  DICOM_IS,
  DICOM_LO,
  DICOM_LT,
  DICOM_OB,
  DICOM_OW,
  DICOM_OF,
  DICOM_PN,
  DICOM_SH,
  DICOM_SL,
  DICOM_SQ,
  DICOM_SS,
  DICOM_ST,
  DICOM_TM,
  DICOM_UI,
  DICOM_UL,
  DICOM_US,
  DICOM_UT,
  DICOM_UN,
  DICOM_Implicit,
};

// The two-letter codes of DICOM_AE to DICOM_UN.
extern const char* const kDICOMTypeCodes[27];

struct DICOMFileInfo {
  DICOMFileInfo() = default;
  explicit DICOMFileInfo(const std::string& fileName) : m_strFileName(fileName) {}

  uint64_t GetDataSize() const { return m_iDataSize; }
  uint64_t GetOffsetToData() const { return m_iOffsetToData; }
  // Sets the pixel data offset and recomputes the expected data size.
  void SetOffsetToData(uint64_t offset);
  // Bytes of uncompressed pixel data the attributes describe: Bits
  // Allocated / 8 x samples x columns x rows x frames.
  uint64_t ExpectedDataSize() const;

  // Sizes `out` to the expected data size and reads the pixel data into it.
  bool GetData(std::vector<unsigned char>& out) const;
  // Reads `size` bytes at the pixel data offset + `offset` into `out`, which
  // the caller has sized. False, with the reason logged, when the file
  // cannot be opened or holds fewer bytes there.
  bool GetData(std::vector<unsigned char>& out, uint64_t size, uint64_t offset) const;
  // The compressed bytes of frame `frame` of encapsulated pixel data: one
  // fragment per frame, the fragments the offset table gives a frame, or
  // every fragment for a single frame. False, with the reason logged, when
  // the items are damaged or do not tell the frame.
  bool GetEncapsulatedFrame(int frame, std::vector<unsigned char>& out) const;

  bool m_bSigned = false;               // (0028,0103) Pixel Representation 1
  float m_fBias = 0.0f;                 // (0028,1052) Rescale Intercept
  float m_fScale = 1.0f;                // (0028,1053) Rescale Slope
  float m_fWindowWidth = 0.0f;          // (0028,1051), first value
  float m_fWindowCenter = 0.0f;         // (0028,1050), first value
  float m_fSliceLocation = 0.0f;        // (0020,1041)
  int m_iComponentCount = 1;            // (0028,0002) Samples per Pixel
  int m_iStudyID = 0;                   // not held by the files
  int m_iSeries = 0;                    // (0020,0011) Series Number
  glm::vec3 m_fvPatientPosition{0.0f};  // (0020,0032) Image Position (Patient)
  // (0020,0037) Image Orientation (Patient): column 0 the row direction,
  // column 1 the column direction.
  glm::mat2x3 m_fvPatientOrientation{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)};
  // x (0028,0011) Columns, y (0028,0010) Rows, z (0028,0008) Number of
  // Frames.
  glm::ivec3 m_ivSize{0, 0, 1};
  // x and y (0028,0030) Pixel Spacing, z (0018,0050) Slice Thickness.
  glm::vec3 m_fvfAspect{1.0f};
  float m_fsliceSpacing = 0.0f;   // (0018,0088) Spacing Between Slices
  // The step of (3004,000C) Grid Frame Offset Vector when its offsets are
  // evenly spaced; 0 otherwise.
  float m_frameSpacing = 0.0f;
  int m_iAllocated = 0;           // (0028,0100) Bits Allocated
  int m_iStored = 0;              // (0028,0101) Bits Stored
  int m_iPlanarConfig = 0;        // (0028,0006) Planar Configuration
  bool m_bIsBigEndian = false;    // explicit VR big endian transfer syntax
  bool m_bIsJPEGEncoded = false;  // an encapsulated syntax: JPEG, JPEG-LS, JPEG 2000 or RLE
  bool m_isJ2K = false;           // a JPEG 2000 syntax
  bool m_isRLE = false;           // the RLE Lossless syntax
  std::string m_transferSyntax;   // the meta group's UID; "" for a raw data set
  std::string m_photometric;      // (0028,0004) Photometric Interpretation
  std::string m_strAcquDate;      // (0008,0022), bytes as stored
  std::string m_strAcquTime;      // (0008,0032)
  std::string m_strModality;      // (0008,0060)
  std::string m_strDesc;          // (0008,1030) Study Description
  std::string m_strStudyID;       // (0020,0010)
  std::string m_strSeriesDesc;    // (0008,103E)
  std::string m_strFileName;      // the path walked
  // Why the pixel data are not read, for the reader's refusal: a transfer
  // syntax not supported, a file cut short; "" when they are.
  std::string m_refusal;
  int m_iImageIndex = 0;          // (0020,0013) Instance Number
  bool m_hasImageIndex = false;   // true once (0020,0013) was read
  // Byte offset of the pixel data: of the samples when uncompressed, of
  // the first code stream's start marker when compressed.
  uint64_t m_iOffsetToData = 0;
  uint64_t m_iDataSize = 0;  // expected bytes of uncompressed data
  // Compressed pixel data: the offset of its first item (the offset table).
  uint64_t m_iItemsOffset = 0;
};
