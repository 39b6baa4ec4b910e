#pragma once
// Value-style factories of the reader filters: each builds a filter over the
// readers the given providers hold and returns a provider over the filter.
// The providers must be valid.
#include "foundation/voxels/readers/dataprovider.h"

DataProvider Combine2(DataProvider first, DataProvider second);
DataProvider Combine3(DataProvider first, DataProvider second, DataProvider third);
DataProvider Combine4(DataProvider first, DataProvider second, DataProvider third,
                      DataProvider fourth);
DataProvider ExtractChannel(DataProvider source, int channel);
DataProvider Invert(DataProvider source);
DataProvider ConvertTo16Bit(DataProvider source);
DataProvider ConvertTo8Bit(DataProvider source);
DataProvider ConvertToFloat(DataProvider source);
DataProvider ApplyTransform(DataProvider source, float scale, float offset);
