#pragma once
// SLIC: supervoxels of an image region, made by simple linear iterative
// clustering over the seed voxels only.
//
// Every seed voxel (a non-zero byte of `seeds`, an 8-bit one-channel
// raster of the image's size) is described by its intensities (every
// channel on the range of the whole image's samples brought to 0 to 1)
// and its position; the distance of a voxel to a centre is
//   (intensity difference / compactness)^2 + (spatial distance / step)^2
// with the spatial distance in units of `voxelSize` per axis. The centres
// start on a regular grid whose cells hold the seeds (one centre per cell
// with seeds, at the mean of its seeds, with a grid fine enough for about
// `segmentCount` of them); the step is the largest component of the mean
// offset per axis from each centre to its nearest neighbour, in voxels.
// Each of ten iterations gives every seed to the nearest centre within
// twice the step per axis and moves each centre to the mean of its voxels
// (before them, the same passes without the intensities settle the
// centres on the seeds' shape). Connectivity is enforced at the end: each
// 6-connected piece of one segment becomes a segment of its own, and a
// piece smaller than half the mean segment size joins a segment it
// touches (one that touches none stays alone, so no seed goes
// unlabelled; a seed no centre reached forms pieces the same way).
//
// Result: a 16-bit one-channel raster of the image's size, labels 1 to n
// (n at most 65535; pieces beyond that join a neighbour, else the last
// label) and 0 outside the seeds. An empty raster when the inputs are not
// usable (an invalid image or seed raster, sizes that differ, a seed
// raster that is not 8-bit one-channel, a half-float image, a compactness
// or voxel size that is not positive, a segment count below 1); a seed
// raster without seeds gives all zeros.
//
// Thread: any; the inputs are only read.
#include <cstddef>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

Raster SLIC(const Raster& image, const Raster& seeds, const glm::vec3& voxelSize, float compactness,
            int segmentCount);

// Seeds for SLIC: an 8-bit one-channel raster of the image's size, 1 where
// one channel of the voxel lies strictly inside `window` (in the units of
// the image's samples), else 0; `seeded` counts the seeds. All zeros for
// an image SLIC does not read.
Raster SeedsInWindow(const Raster& image, const glm::dvec2& window, size_t& seeded);
