// The volume data model: rasters, the reader interface and data provider,
// the reader filters and their factories, the format readers and openers,
// the input-folder analysis and the per-mask statistics.
%{
#include "foundation/voxels/readers/imagesequence/bmpreader.h"
#include "foundation/voxels/readers/remote/bossdbreader.h"
#include "foundation/voxels/statistics/maskstatscalculator.h"
#include "foundation/voxels/filters/channelcombiner.h"
#include "foundation/voxels/filters/channelextracter.h"
#include "foundation/voxels/filters/colorinverse.h"
#include "foundation/voxels/filters/converterto16bit.h"
#include "foundation/voxels/filters/convertertofloat.h"
#include "foundation/voxels/filters/convertorto8bit.h"
#include "foundation/voxels/readers/microscopy/czireader.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/readers/directorydescription.h"
#include "foundation/voxels/readers/emptyreader.h"
#include "foundation/voxels/readers/hdf5/hdf5reader.h"
#include "foundation/voxels/readers/vendorlibrary/iiireader.h"
#include "foundation/voxels/readers/imagesequence/imagesequencereader.h"
#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/imagesequence/jpegreader.h"
#include "foundation/voxels/readers/microscopy/lifreader.h"
#include "foundation/voxels/filters/lineartransform.h"
#include "foundation/voxels/readers/volumefiles/mrcreader.h"
#include "foundation/voxels/readers/volumefiles/niftireader.h"
#include "foundation/voxels/readers/vendorlibrary/nd2reader.h"
#include "foundation/voxels/readers/volumefiles/nrrdreader.h"
#include "foundation/voxels/readers/vendorlibrary/olympusreader.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/readers/rasterreader.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "foundation/voxels/filters/readerfilters.h"
#include "foundation/voxels/readers/hdf5/tcfreader.h"
#include "foundation/voxels/readers/tiff/tiffreader.h"
#include "foundation/voxels/readers/zarr/zarrreader.h"
#include "swcmanager/swcgraph.h"
%}

%template(UInt8List) std::vector<uint8_t>;

// Readers state micrometres with the code page 1252 micro sign, which is no
// UTF-8 (a script would get '\udcb5m'): hosts get every voxel unit as the
// UTF-8 text projects keep.
#ifdef SWIGPYTHON
%typemap(out) std::string GetVoxelUnit {
  const std::string unit = VoxelUnit::AsUtf8($1);
  $result = PyUnicode_DecodeUTF8(unit.data(), static_cast<Py_ssize_t>(unit.size()), "replace");
}
#endif
#ifdef SWIGCSHARP
%typemap(out) std::string GetVoxelUnit %{ $result = SWIG_csharp_string_callback(VoxelUnit::AsUtf8($1).c_str()); %}
#endif

// Readers and filters travel between engine and hosts inside the engine's
// shared pointers (IReaderPtr): a host-made reader is shared-owned from the
// start, so it can be handed to a data provider or a filter.
%include <std_shared_ptr.i>
// How a reader's samples stand for its source's is for the conversion; hosts
// read it from the converted project (Project::GetSampleMapping).
%ignore GetStoredSampleMapping;
%shared_ptr(IReader)
%shared_ptr(Operator)
%shared_ptr(ChannelCombiner2)
%shared_ptr(ChannelCombiner3)
%shared_ptr(ChannelCombiner4)
%shared_ptr(ChannelExtracter)
%shared_ptr(ColorInverse)
%shared_ptr(ConverterTo16Bit)
%shared_ptr(ConvertorTo8Bit)
%shared_ptr(ConverterToFloat)
%shared_ptr(LinearTransform)
%shared_ptr(DataProvider)
%shared_ptr(EmptyReader)
%shared_ptr(RasterReader)
%shared_ptr(ImageSequenceReader)
%shared_ptr(PNGReader)
%shared_ptr(JPEGReader)
%shared_ptr(BMPReader)
%shared_ptr(TIFFReader)
%shared_ptr(MRCReader)
%shared_ptr(NIFTIReader)
%shared_ptr(NRRDReader)
%shared_ptr(HDF5Reader)
%shared_ptr(ZarrReader)
%shared_ptr(CZIReader)
%shared_ptr(LIFReader)
%shared_ptr(TCFReader)
%shared_ptr(Nd2Reader)
%shared_ptr(IIIReader)
%shared_ptr(OlympusReader)
%shared_ptr(BossDBReader)

// The readers and filters keep the reader's layered ReadBlock visible with a
// using-declaration, which the generator takes for a pure virtual left
// open; they are concrete.
%feature("notabstract") ChannelCombiner2;
%feature("notabstract") ChannelCombiner3;
%feature("notabstract") ChannelCombiner4;
%feature("notabstract") ChannelExtracter;
%feature("notabstract") ColorInverse;
%feature("notabstract") ConverterTo16Bit;
%feature("notabstract") ConvertorTo8Bit;
%feature("notabstract") ConverterToFloat;
%feature("notabstract") LinearTransform;
%feature("notabstract") EmptyReader;
%feature("notabstract") RasterReader;
%feature("notabstract") PNGReader;
%feature("notabstract") JPEGReader;
%feature("notabstract") BMPReader;
%feature("notabstract") TIFFReader;
%feature("notabstract") MRCReader;
%feature("notabstract") NIFTIReader;
%feature("notabstract") NRRDReader;
%feature("notabstract") HDF5Reader;
%feature("notabstract") ZarrReader;
%feature("notabstract") CZIReader;
%feature("notabstract") LIFReader;
%feature("notabstract") TCFReader;
%feature("notabstract") Nd2Reader;
%feature("notabstract") IIIReader;
%feature("notabstract") OlympusReader;
%feature("notabstract") BossDBReader;

// Raw buffers and ownership transfers stay engine-side.
%ignore Raster::Raster(Raster&&);
%ignore Raster::Raster(const Raster&);
%ignore Raster::operator=;
%ignore Raster::ConstructFromData;
%ignore Raster::GetSharedData;
%ignore Raster::TakeDataOwnership;
%ignore Raster::Deserialise;
%ignore Raster::GetData() const;
%ignore Raster::GetScanLinePtr(int, int, bool) const;
%ignore Raster::GetScanLinePtr(int, int) const;
%ignore Raster::GetScanLinePtr(int) const;
%ignore IReader::operator=;
%ignore EmptyReader::operator=;
// One volume of a multi-volume source; a top-level class for the hosts.
%feature("flatnested") IReader::VolumeInfo;
%rename(VolumeInfo) IReader::VolumeInfo;
%ignore DataProvider::operator=;
%ignore ImageSequenceReader::FileDescription;
%ignore ImageSequenceReader::Wording;
%ignore TIFFReader::Description;
%ignore TIFFReader::ReadPlaneRows;

%include "foundation/voxels/raster/raster.h"

#ifdef SWIGPYTHON
// Python gets the bytes as one bytes object, not an int per byte.
%typemap(out) std::vector<uint8_t> GetBytes {
  $result = PyBytes_FromStringAndSize(reinterpret_cast<const char*>($1.data()),
                                      static_cast<Py_ssize_t>($1.size()));
}
#endif
%extend Raster {
  // The voxel bytes, rows padded as in memory.
  std::vector<uint8_t> GetBytes() const {
    const uint8_t* data = $self->GetData();
    return data ? std::vector<uint8_t>(data, data + $self->GetLength()) : std::vector<uint8_t>();
  }
}

%template(RasterList) std::vector<Raster>;

%include "foundation/voxels/raster/datatype.h"
%include "foundation/voxels/readers/ireader.h"
%template(VolumeInfoList) std::vector<IReader::VolumeInfo>;
%include "foundation/voxels/readers/dataprovider.h"
%include "foundation/voxels/filters/operator.h"
%include "foundation/voxels/filters/channelcombiner.h"
%include "foundation/voxels/filters/channelextracter.h"
%include "foundation/voxels/filters/colorinverse.h"
%include "foundation/voxels/filters/converterto16bit.h"
%include "foundation/voxels/filters/convertorto8bit.h"
%include "foundation/voxels/filters/convertertofloat.h"
%include "foundation/voxels/filters/lineartransform.h"
%include "foundation/voxels/filters/readerfilters.h"
%include "foundation/voxels/readers/emptyreader.h"
%include "foundation/voxels/readers/rasterreader.h"
%include "foundation/voxels/readers/imagesequence/imagesequencereader.h"
%include "foundation/voxels/readers/imagesequence/pngreader.h"
%include "foundation/voxels/readers/imagesequence/jpegreader.h"
%include "foundation/voxels/readers/imagesequence/bmpreader.h"
%include "foundation/voxels/readers/tiff/tiffreader.h"
%include "foundation/voxels/readers/volumefiles/mrcreader.h"
%include "foundation/voxels/readers/volumefiles/niftireader.h"
// The parsed NRRD header is a nested record; the hosts see it as its own
// class.
%feature("flatnested") NRRDReader::NRRDHeader;
%include "foundation/voxels/readers/volumefiles/nrrdreader.h"
// The scene objects of an Imaris file: point lists and the filaments as a
// skeleton graph, whose records the hosts see under their own names.
%template(Vec3List) std::vector<glm::vec3>;
%template(Vec3ListList) std::vector<std::vector<glm::vec3> >;
%rename(SWCVertex) SWCP::Vertex;
%rename(SWCEdge) SWCP::Edge;
%rename(SWCGraph) SWCP::Graph;
// The generator's int64_t is long long, the engine's long: the root ids,
// which no reader fills yet, stay engine-side.
%ignore SWCP::Graph::rootIDs;
%include "swcmanager/swcgraph.h"
%template(SWCVertexList) std::vector<SWCP::Vertex>;
%template(SWCEdgeList) std::vector<SWCP::Edge>;
%include "foundation/voxels/readers/hdf5/hdf5reader.h"
%include "foundation/voxels/readers/zarr/zarrreader.h"
// A CZI file's sub-blocks as the reader mapped them; a record of its own
// for the hosts.
%feature("flatnested") CZIReader::SubBlockInfo;
%rename(CZISubBlockInfo) CZIReader::SubBlockInfo;
%include "foundation/voxels/readers/microscopy/czireader.h"
%template(CZISubBlockInfoList) std::vector<CZIReader::SubBlockInfo>;
%include "foundation/voxels/readers/microscopy/lifreader.h"
%feature("flatnested") TCFReader::Image;
%rename(TCFImage) TCFReader::Image;
%include "foundation/voxels/readers/hdf5/tcfreader.h"
%include "foundation/voxels/readers/vendorlibrary/nd2reader.h"
%include "foundation/voxels/readers/vendorlibrary/iiireader.h"
// The library's axis records stay engine-side.
%ignore OlympusReader::AreaLayout;
%ignore OlympusReader::SelectAxisPositions;
%include "foundation/voxels/readers/vendorlibrary/olympusreader.h"
// The service's client and its settings stay engine-side.
%include "foundation/voxels/readers/remote/bossdbreader.h"
%include "foundation/voxels/readers/openers.h"
%include "foundation/voxels/readers/directorydescription.h"

// Per-mask statistics of a project and their spreadsheet file. The summed
// positions behind the centroids stay engine-side.
%ignore MaskStat::voxelPositionsFromCenterSum;
%ignore MaskStatsCalculator::operator=;
%include "foundation/voxels/statistics/maskstatscalculator.h"
%template(MaskStatList) std::vector<MaskStat>;
