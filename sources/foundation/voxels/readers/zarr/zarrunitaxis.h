#pragma once
// Images of one plane (axes y x, c y x, t y x, t c y x) store no z axis.
// The reader takes them as images of one plane in z: ZarrArrayWithUnitAxis
// gives an array's metadata with a z axis of extent 1 inserted, which
// changes neither the chunks' byte layout (C order) nor the order of a
// shard's inner chunks; only the chunk keys, which name the stored axes,
// leave it out. A pure function; any thread.
#include <json/value.h>

// `array` (a format-2 ".zarray" or format-3 "zarr.json" root) with an axis
// of extent 1 at `position` (0 slowest) in its "shape", its chunk shapes
// ("chunks", the chunk grid's and every shard's "chunk_shape") and the
// "order" of its transposes, which keeps the new axis in place. Entries
// that are not lists are left as they are, for the checks that follow.
Json::Value ZarrArrayWithUnitAxis(const Json::Value& array, int position);
