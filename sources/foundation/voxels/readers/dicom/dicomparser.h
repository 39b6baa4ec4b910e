#pragma once
// DICOMParser: walks the data elements of one DICOM file and fills a
// DICOMFileInfo with the attributes that describe the image and where its
// pixel data lies. Reads files with or without the 128-byte preamble and
// "DICM" (a file without them must start with a group 0008 element, whose
// bytes tell implicit or explicit VR and the byte order), implicit and
// explicit VR (as the data set's first element shows it, whatever the meta
// group names), little and big endian, and skips sequences and items of any
// nesting, of defined or undefined length, and UN elements, by their full
// 32-bit lengths.
//
// Every length is checked against the file: a walk that would pass the end
// of the file, a sequence that meets anything but its items and delimiter,
// nesting deeper than any real file has, an unknown transfer syntax or a
// file that ends before the pixel data its rows or columns promise stop the
// walk with a warning naming the file and the offset. A data set that ends
// without either holds no image (a plan, a report, a waveform) and is
// refused as such. The walk only moves forward, so it always ends. A file
// cut short (in a header, an element, a sequence, the pixel data or
// the items of compressed frames) keeps "the file is truncated: it ends at
// byte N; the header promises M" as the record's refusal.
//
// Any thread; each call opens its own file through the current storage.
#include <cstdint>
#include <string>

#include "foundation/voxels/readers/dicom/dicomfileinfo.h"

class DICOMByteStream;

class DICOMParser {
 public:
  // Resets `info` to the defaults with `path` as its file and walks the
  // file. True when the walk reached the pixel data and columns, rows and
  // frames are all above zero; `info` keeps what was read either way.
  static bool Walk(const std::string& path, DICOMFileInfo& info);

 private:
  // One element header. Items and delimiters (group FFFE) have no type:
  // they come back as DICOM_Implicit.
  struct Element {
    uint16_t group = 0;
    uint16_t element = 0;
    DICOM_eType vr = DICOM_UN;
    uint32_t length = 0;
    uint64_t offset = 0;  // of the header in the file
    uint32_t Tag() const { return uint32_t(group) << 16 | element; }
  };

  DICOMParser(DICOMByteStream& stream, DICOMFileInfo& info) : m_stream(stream), m_info(info) {}

  bool WalkFile();
  // Reads the encoding of a data set without a meta group from its first
  // element, of group 0008 in either byte order: type letters after its
  // tag make it explicit VR.
  bool DetectRawEncoding();
  bool ReadMetaGroup();
  // Some writers name explicit VR in the meta group and write the data set
  // in implicit VR, or the other way round: the first element's bytes
  // decide, as without a meta group.
  void FollowDataSetVR();
  // The first 6 bytes of the element that starts here: its tag and what
  // may be type letters. The position stays.
  bool PeekElementStart(unsigned char start[6]);
  bool SetTransferSyntax(std::string uid);
  bool WalkDataSet(Element& pixelData);
  // Keeps "holds no image (no Pixel Data element)", with the modality
  // when the file names one, as the refusal of a data set that ends
  // without pixel data or a description of an image.
  bool RefuseNoImage();
  // Whether Rows, Columns, Bits Allocated and Number of Frames are all
  // above 0 once the pixel data are reached; keeps the refusal naming
  // those that are not.
  bool DescribesImage();
  // Whether uncompressed pixel data of `length` bytes hold at least one
  // whole frame more than the `expected` bytes of the frames the header
  // counts (padding is less than a frame, and the byte that pads an odd
  // length is none); keeps the refusal naming both
  // counts when they do, as reading them would lose those frames.
  bool HoldsUncountedFrames(uint64_t length, uint64_t expected);
  // Finds where the pixel data's samples or first code stream start.
  // Compressed pixel data without a transfer syntax to name their coding
  // are refused as such.
  bool LocatePixelData(const Element& pixelData);
  // Walks the items of encapsulated pixel data to their delimiter: every
  // item's bytes must be in the file.
  bool CheckItems();
  bool FindCodeStream();

  // Reads an element header; one the file ends in (or before) keeps the
  // truncation as the refusal.
  bool ReadHeaderElemStart(Element& header, bool implicitVR, bool bigEndian);
  // `size`: the bytes of the header as far as it is known (8, or 12 for
  // explicit types with 32-bit lengths).
  bool ReadHeaderFields(Element& header, bool implicitVR, bool bigEndian, uint32_t& size);
  // Reads an element the record keeps, or skips it.
  bool ReadOrSkipElement(const Element& header);
  void Store(const Element& header, const std::string& value);
  // Number of Frames sizes the pixel data: a text that is not a whole
  // number ("1A", which would count as 1) keeps its refusal, naming it, and
  // leaves no frames, so the file's frames are never read as fewer.
  void StoreFrameCount(const Element& header, const std::string& value);
  void StoreFrameSpacing(const std::string& value);
  // Keeps `cause` as the refusal unless one is kept already: the first
  // cause found is the one reported.
  void KeepRefusal(const std::string& cause);
  int GetUInt(const Element& header, const std::string& value) const;
  bool ReadSizedElement(std::string& value, uint32_t length);
  bool SkipUnusedElement(uint32_t length);
  // Whether `length` bytes from here run past the end of the file; keeps
  // the truncation as the refusal when they do.
  bool RunsPastEnd(uint64_t length);
  // Keeps "the file is truncated: it ends at byte N; the header promises
  // `end`" as the refusal, unless a cause is kept already.
  void KeepTruncation(uint64_t end);
  // Skips a sequence (or other element) of undefined length whose header
  // has just been read: its items, each of defined length or walked to its
  // item delimiter, up to the sequence delimiter.
  bool ParseUndefLengthSequence(bool implicitVR, bool bigEndian, int depth);
  bool SkipUndefLengthItem(bool implicitVR, bool bigEndian, int depth);
  bool Fail(const char* what);

  DICOMByteStream& m_stream;
  DICOMFileInfo& m_info;
  bool m_implicit = false;
  bool m_bigEndian = false;
  bool m_metaGroup = false;  // the file has a preamble, "DICM" and a meta group
};
