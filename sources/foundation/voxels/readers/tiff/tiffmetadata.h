#pragma once
// TIFFMetadata: what the first page of a TIFF file says of the file's axes
// and voxel size, read from its image description (an ImageJ hyperstack
// header or OME-XML) and its resolution tags.
//
// Axes: the pages of a file are planes of channels, z and time in one
// order. ImageJ stores channel fastest, then z, then time ("channels=",
// "slices=", "frames="); OME-XML states the order (DimensionOrder, read
// after "XY", fastest first) and the sizes (SizeC, SizeZ, SizeT) of its
// first image. A file without either is one frame of one channel whose
// pages are its planes. Channels kept as samples of a pixel (RGB) are not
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
// Display range: ImageJ keeps the range its display showed when it saved
// ("min=", "max=", in the samples' own values; one range for every
// channel). HasDisplayRange is false without both, or when they are not
// finite numbers with min below max.
//
// A value type; pure functions, any thread.
#include <string>

#include <glm/vec3.hpp>

class TIFFMetadata {
 public:
  // What the first page states, as libtiff reads it.
  struct Tags {
    std::string description;  // ImageDescription; "" when missing
    float xResolution = 0.0f;  // pixels per resolution unit; 0 when missing
    float yResolution = 0.0f;
    int resolutionUnit = 2;   // 1 none, 2 inch, 3 centimetre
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
  bool HasDisplayRange() const { return m_displayMin < m_displayMax; }
  double GetDisplayMin() const { return m_displayMin; }
  double GetDisplayMax() const { return m_displayMax; }

 private:
  enum Axis { kChannel = 0, kPlane = 1, kFrame = 2 };

  void ParseImageJ(const Tags& tags);
  void ParseImageJDisplayRange(const std::string& text);
  void ParseOME(const Tags& tags);
  // The order of the axes among the pages, fastest first.
  void SetOrder(const Axis (&order)[3]);
  // Sets the voxel size from sizes in metres (z 0: unknown).
  void SetMetres(double x, double y, double z);
  // Fits the axes to the pages and samples the file has, then sets the
  // strides.
  void CheckAgainst(int pages, int samples);

  Kind m_kind = Kind::Plain;
  int m_sizes[3] = {1, 1, 1};
  Axis m_order[3] = {kPlane, kChannel, kFrame};
  int m_strides[3] = {0, 1, 0};  // pages between neighbours along an axis
  glm::vec3 m_voxelSize{1.0f};
  std::string m_unit;
  double m_displayMin = 0.0;
  double m_displayMax = 0.0;
  std::string m_error;
};
