#include "foundation/voxels/readers/zarr/zarrunitaxis.h"

#include "foundation/voxels/readers/zarr/codecs/zarrjson.h"

namespace {

// `list` with `value` at `position`; a list too short, or not a list, as it is.
Json::Value Inserted(const Json::Value& list, int position, const Json::Value& value) {
  if (!list.isArray() || static_cast<int>(list.size()) < position) return list;
  Json::Value out(Json::arrayValue);
  for (int i = 0; i <= static_cast<int>(list.size()); ++i) {
    if (i == position) out.append(value);
    if (i < static_cast<int>(list.size())) out.append(list[i]);
  }
  return out;
}

// A transpose order over the axes with the new one: the axes at or after
// `position` move up by one, and the new axis stays where it is.
Json::Value WidenedOrder(const Json::Value& order, int position) {
  if (!order.isArray()) return order;
  Json::Value shifted(Json::arrayValue);
  for (const Json::Value& axis : order)
    shifted.append(axis.isInt() && axis.asInt() >= position ? Json::Value(axis.asInt() + 1) : axis);
  return Inserted(shifted, position, position);
}

Json::Value WidenedCodecs(const Json::Value& codecs, int position) {
  if (!codecs.isArray()) return codecs;
  Json::Value out = codecs;
  for (Json::Value& codec : out) {
    if (!ZarrMember(codec, "configuration").isObject()) continue;
    Json::Value& configuration = codec["configuration"];
    if (ZarrMember(codec, "name") == "transpose") {
      configuration["order"] = WidenedOrder(ZarrMember(configuration, "order"), position);
    } else if (ZarrMember(codec, "name") == "sharding_indexed") {
      configuration["chunk_shape"] =
          Inserted(ZarrMember(configuration, "chunk_shape"), position, 1);
      configuration["codecs"] = WidenedCodecs(ZarrMember(configuration, "codecs"), position);
    }
  }
  return out;
}

}  // namespace

Json::Value ZarrArrayWithUnitAxis(const Json::Value& array, int position) {
  if (!array.isObject()) return array;
  Json::Value out = array;
  for (const char* key : {"shape", "chunks"})
    if (out.isMember(key)) out[key] = Inserted(out[key], position, 1);
  const Json::Value& grid = ZarrMember(ZarrMember(out, "chunk_grid"), "configuration");
  if (grid.isMember("chunk_shape")) {
    Json::Value& shape = out["chunk_grid"]["configuration"]["chunk_shape"];
    shape = Inserted(shape, position, 1);
  }
  if (out.isMember("codecs")) out["codecs"] = WidenedCodecs(out["codecs"], position);
  return out;
}
