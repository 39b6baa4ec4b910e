#pragma once
// WalkListRoom: the room a walk's output lists keep where its surface turns
// out dense. A walk first reserves room for a sparse surface, on small
// pages, so that a sparse raster's first touches zero only the pages it
// writes. A dense surface (several triangles a cube of the region's face
// areas, as a thresholded tissue image gives) outgrows that room by copies
// into fresh memory, and each 4 KiB page of its lists costs a fault of its
// own: a third of such a walk's time. So as the walk enters each slice of
// cubes, the triangles it has so far are projected to the region's end;
// once the projection is dense, the lists are given room for it and a
// quarter more, on huge pages, and again whenever it outgrows that room.
//
// Thread: one walk's, on the walk's thread.
#include <cstddef>
#include <cstdint>

class WalkListRoom {
 public:
  // For the walk of the cube slices [firstSlice, endSlice).
  WalkListRoom(int32_t firstSlice, int32_t endSlice);
  // The walk enters slice `z` (never lower than the last) with `triangles`
  // triangles so far: the room, in triangles, its lists are to have from
  // now on (to be advised onto huge pages), or 0 when they keep theirs.
  size_t RoomEnteringSlice(int32_t z, size_t triangles);

 private:
  // Projected triangles from which the lists go on huge pages: 1.5 MiB
  // of triangles' keys. A raster of 128^3 around a ball, or among small
  // blobs, stays below it (50 k or fewer); one in a dense field is above
  // (300 k), and so is each slab of 32 cube layers when the mesh manager
  // cuts eight such walks for eight threads (75 k).
  static constexpr size_t kDenseTriangles = size_t{1} << 16;
  // Slices walked before the first projection: a few slices' triangles
  // say little, and a copy of them costs little.
  static constexpr int32_t kSlicesBeforeProjection = 4;

  int32_t m_firstSlice;
  int32_t m_endSlice;
  // The room last given, 0 before the projection is dense.
  size_t m_room = 0;
};
