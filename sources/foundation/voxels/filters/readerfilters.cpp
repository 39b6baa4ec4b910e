/*
 * Turns each call into one new filter object that reads from the readers of the given providers.
 * The filter is held by a shared pointer and handed straight to a new provider, so a result can be
 * passed to another of these functions: ConvertTo8Bit(ExtractChannel(source, 0)) puts an 8-bit
 * converter over a channel extracter over the source's reader. No state is kept between calls.
 */
#include "foundation/voxels/filters/readerfilters.h"

#include "foundation/voxels/filters/channelcombiner.h"
#include "foundation/voxels/filters/channelextracter.h"
#include "foundation/voxels/filters/colorinverse.h"
#include "foundation/voxels/filters/converterto16bit.h"
#include "foundation/voxels/filters/convertertofloat.h"
#include "foundation/voxels/filters/convertorto8bit.h"
#include "foundation/voxels/filters/lineartransform.h"

DataProvider Combine2(DataProvider first, DataProvider second) {
  return DataProvider(std::make_shared<ChannelCombiner2>(first.GetReader(), second.GetReader()));
}

// Readers reach the combiner in argument order, so swapping two arguments swaps its inputs.
DataProvider Combine3(DataProvider first, DataProvider second, DataProvider third) {
  return DataProvider(std::make_shared<ChannelCombiner3>(first.GetReader(), second.GetReader(),
                                                         third.GetReader()));
}

DataProvider Combine4(DataProvider first, DataProvider second, DataProvider third,
                      DataProvider fourth) {
  return DataProvider(std::make_shared<ChannelCombiner4>(first.GetReader(), second.GetReader(),
                                                         third.GetReader(), fourth.GetReader()));
}

DataProvider ExtractChannel(DataProvider source, int channel) {
  return DataProvider(std::make_shared<ChannelExtracter>(source.GetReader(), channel));
}

DataProvider Invert(DataProvider source) {
  return DataProvider(std::make_shared<ColorInverse>(source.GetReader()));
}

DataProvider ConvertTo16Bit(DataProvider source) {
  return DataProvider(std::make_shared<ConverterTo16Bit>(source.GetReader()));
}

DataProvider ConvertTo8Bit(DataProvider source) {
  return DataProvider(std::make_shared<ConvertorTo8Bit>(source.GetReader()));
}

DataProvider ConvertToFloat(DataProvider source) {
  return DataProvider(std::make_shared<ConverterToFloat>(source.GetReader()));
}

// Scale comes before offset; both are floats, so a call with them swapped would still compile.
DataProvider ApplyTransform(DataProvider source, float scale, float offset) {
  return DataProvider(std::make_shared<LinearTransform>(source.GetReader(), scale, offset));
}
