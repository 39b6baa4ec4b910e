#include "foundation/voxels/raster/datatype.h"

namespace ProjectIO {

namespace {

// The first raster type of each sample type, in DataType order; the channel
// count then steps by 3 among the integer types and by 1 among the floats.
struct SampleRow {
  int firstType;
  int channelStep;
};
constexpr SampleRow kRows[] = {
    {Raster::R8, 3}, {Raster::R16, 3}, {Raster::R32, 3}, {Raster::RHF, 1}, {Raster::RF, 1}};

}  // namespace

Raster::DataType DataTypeAndChannelToRasterType(DataType type, Channels channels) {
  if (type < UINT8 || type > FLOAT || channels < SingleChannel || channels > FourChannels) {
    return static_cast<Raster::DataType>(-1);
  }
  const SampleRow row = kRows[type];
  return static_cast<Raster::DataType>(row.firstType + (channels - 1) * row.channelStep);
}

bool RasterTypeToDataTypeAndChannel(Raster::DataType rasterType, DataType& type,
                                    Channels& channels) {
  for (int t = UINT8; t <= FLOAT; ++t) {
    for (int c = SingleChannel; c <= FourChannels; ++c) {
      if (DataTypeAndChannelToRasterType(static_cast<DataType>(t), static_cast<Channels>(c)) ==
          rasterType) {
        type = static_cast<DataType>(t);
        channels = static_cast<Channels>(c);
        return true;
      }
    }
  }
  return false;
}

std::string GetDataTypeAsString(DataType type) {
  switch (type) {
    case UINT8: return "8-Bit";
    case UINT16: return "16-Bit";
    case UINT32: return "32-Bit";
    case HALF_FLOAT: return "Half-Float";
    case FLOAT: return "Float";
  }
  return "";
}

}  // namespace ProjectIO
