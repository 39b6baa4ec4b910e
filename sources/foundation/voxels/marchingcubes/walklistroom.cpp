/*
 * Extrapolates the triangle count linearly over the slices, granting new room only when a dense
 * projection exceeds the last grant.
 */
#include "foundation/voxels/marchingcubes/walklistroom.h"

WalkListRoom::WalkListRoom(int32_t firstSlice, int32_t endSlice) : m_firstSlice(firstSlice), m_endSlice(endSlice) {}

size_t WalkListRoom::RoomEnteringSlice(int32_t z, size_t triangles) {
  const int64_t walked = static_cast<int64_t>(z) - m_firstSlice;
  if (walked < kSlicesBeforeProjection) return 0;
  const int64_t slices = static_cast<int64_t>(m_endSlice) - m_firstSlice;
  const size_t projected = static_cast<size_t>(static_cast<double>(triangles) * static_cast<double>(slices) /
                                               static_cast<double>(walked));
  if (projected < kDenseTriangles || projected <= m_room) return 0;
  // 10000 triangles after 4 of 32 slices project to 80000, giving room for 100000.
  m_room = projected + projected / 4;
  return m_room;
}
