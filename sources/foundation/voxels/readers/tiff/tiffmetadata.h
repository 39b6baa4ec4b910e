#pragma once
// TIFFMetadata: what the first page of a TIFF file says of the file's axes
// and voxel size, read from its image description (an ImageJ hyperstack
// header or OME-XML) and its resolution tags.
//
// Axes: the pages of a file are planes of channels, z and time in one
// order. ImageJ stores channel fastest, then z, then time ("channels=",
// "slices=", "frames="); OME-XML states the order (DimensionOrder, read
// after "XY", fastest first; any other text than XY and Z, C and T once
// each is refused) and the sizes (SizeC, SizeZ, SizeT) of its first image.
// A file without either is one frame of one channel whose pages are its
// planes. Channels kept as samples of a pixel (RGB) are not
// a page axis: GetPageChannels is 1 for them.
//
// Voxel size: ImageJ gives x and y as the inverse of the resolution tags in
// the description's "unit=" and z as "spacing="; OME-XML gives
// PhysicalSizeX/Y/Z with their units (micrometres when unstated). Both are
// scaled to the unit VoxelUnit picks. Without either, resolution tags in
// inches or centimetres are taken for what they nearly always are, the
// print resolution of a picture (72 dpi), not the size of a voxel: the
// voxel size stays (1, 1, 1) and the unit empty, as the depth is unknown
// anyway. Unitless resolution tags give the ratio 1/x : 1/y : 1, no unit.
//
// Display ranges, in the samples' own values: ImageJ keeps the range of
// each channel in its binary metadata tag (ImageJRanges) and the range its
// display showed when it saved in the description ("min=", "max=", one
// range for every channel). GetDisplayRanges gives the first when it is
// whole (pairs of finite numbers, each lower bound below its upper), else
// the second when it is (both finite, min below max), else none. Metadata
// that is there but not whole is left out and said in GetIgnored.
//
// A value type; pure functions, any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class TIFFMetadata {
 public:
  // What the first page states, as libtiff reads it.
  struct Tags {
    std::string description;  // ImageDescription; "" when missing
    float xResolution = 0.0f;  // pixels per resolution unit; 0 when missing
    float yResolution = 0.0f;
    int resolutionUnit = 2;   // 1 none, 2 inch, 3 centimetre
    std::vector<uint8_t> imageJMetadata;     // IJMetadata; empty when missing
    std::vector<uint32_t> imageJByteCounts;  // IJMetadataByteCounts
    bool bigEndian = false;                  // the file's byte order
  };

  enum class Kind { Plain, ImageJ, OME };

  // `pages`: the pages the file holds; `samples`: samples per pixel of
  // its first page.
  static TIFFMetadata Parse(const Tags& tags, int pages, int samples);

  // False when the metadata does not fit the file (more planes than pages,
  // channels both as samples and as pages); the reason is GetError.
  bool Valid() const { return m_error.empty(); }
  const std::string& GetError() const { return m_error; }
  Kind GetKind() const { return m_kind; }
  // Channels stored as pages of one sample each; 1 otherwise.
  int GetPageChannels() const { return m_sizes[kChannel]; }
  int GetPlanes() const { return m_sizes[kPlane]; }
  int GetFrames() const { return m_sizes[kFrame]; }
  // The page (in chain order from the first) holding a channel of a plane
  // of a frame.
  int PageOf(int channel, int plane, int frame) const;
  glm::vec3 GetVoxelSize() const { return m_voxelSize; }
  // "nm", the micrometre text of VoxelUnit, "mm" or "" (unknown).
  const std::string& GetUnit() const { return m_unit; }
  // (lower, upper) of each channel in turn, or one range for all; empty
  // when the file keeps none.
  const std::vector<glm::dvec2>& GetDisplayRanges() const { return m_displayRanges; }
  // What of the file's metadata was left out and why; empty when nothing.
  const std::string& GetIgnored() const { return m_ignored; }
  // How ImageJ saves a stack of more than 4 GiB: one page header and the
  // images it describes one after another behind the first one's bytes.
  // The images of such a file (pages above as PageOf counts them); 0 for
  // any other file.
  int GetImagesBehindOneHeader() const { return m_imagesBehindOneHeader; }

 private:
  enum Axis { kChannel = 0, kPlane = 1, kFrame = 2 };

  void ParseImageJ(const Tags& tags);
  void ParseImageJDisplayRanges(const Tags& tags);
  // False when the tag holds no ranges or ranges that are not whole.
  bool ParseImageJChannelRanges(const Tags& tags);
  void ParseImageJDisplayRange(const std::string& text);
  void Ignore(const std::string& what);
  void ParseOME(const Tags& tags);
  // The order of the axes among the pages, fastest first.
  void SetOrder(const Axis (&order)[3]);
  // Sets the voxel size from sizes in metres (z 0: unknown).
  void SetMetres(double x, double y, double z);
  // Fits the axes to the pages and samples the file has, then sets the
  // strides.
  void CheckAgainst(int pages, int samples);
  // Pages between neighbours along each axis, in m_order.
  void SetStrides();

  Kind m_kind = Kind::Plain;
  int m_sizes[3] = {1, 1, 1};
  Axis m_order[3] = {kPlane, kChannel, kFrame};
  int m_strides[3] = {0, 1, 0};  // pages between neighbours along an axis
  glm::vec3 m_voxelSize{1.0f};
  std::string m_unit;
  std::vector<glm::dvec2> m_displayRanges;
  std::string m_ignored;
  std::string m_error;
  int m_imagesBehindOneHeader = 0;
};
