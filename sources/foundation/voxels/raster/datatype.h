#pragma once
// The voxel types a project and a reader speak of: a sample type and a
// channel count, kept apart. Raster::DataType joins the two; the functions
// here convert between the forms. Pure functions, callable from any thread.
#include <string>

#include "foundation/voxels/raster/raster.h"

namespace ProjectIO {

enum DataType : int { UINT8 = 0, UINT16 = 1, UINT32 = 2, HALF_FLOAT = 3, FLOAT = 4 };

enum Channels : int { SingleChannel = 1, TwoChannels = 2, ThreeChannels = 3, FourChannels = 4 };

// The raster type of a sample type and channel count; any pair outside the
// twenty that exist gives -1 (as a Raster::DataType).
Raster::DataType DataTypeAndChannelToRasterType(DataType type, Channels channels);

// The sample type and channel count of a raster type. False for a value
// outside 0 to 19; the outputs are then left alone.
bool RasterTypeToDataTypeAndChannel(Raster::DataType rasterType, DataType& type,
                                    Channels& channels);

// "8-Bit", "16-Bit", "32-Bit", "Half-Float", "Float"; "" for any other value.
std::string GetDataTypeAsString(DataType type);

}  // namespace ProjectIO
