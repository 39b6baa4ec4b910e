#pragma once
// Imaris and OME-Zarr fixtures for the reader tests, written by the Python
// scripts beside this file (h5py, zarr-python, numcodecs), and the sample
// values those scripts store, computed the same way here.
#include <cstdint>
#include <string>

#include "foundation/voxels/raster/raster.h"

namespace voxel_fixtures {

// Runs /usr/bin/python3 on make_imaris_fixture.py or make_zarr_fixture.py
// with the target path and the JSON recipe; false when the script fails.
bool WriteImarisFixture(const std::string& path, const std::string& recipe);
bool WriteZarrFixture(const std::string& folder, const std::string& recipe);
// make_tcf_fixture.py: a TCF file (HDF5) of refractive-index and
// fluorescence images whose values follow PatternValue.
bool WriteTCFFixture(const std::string& path, const std::string& recipe);

// The value the scripts store at a sample, before wrapping:
// level x 17011 + t x 7001 + c x 1031 + z x 131 + y x 13 + x.
uint64_t PatternValue(int t, int c, int z, int y, int x, int level = 0);

// What a reader returns for a stored pattern value: wrapped to `bytes`,
// offset by half the range when `isSigned`, or x 0.25 for floats (of
// `bytes` 2 rounded to a half float).
double ExpectedSample(uint64_t pattern, int bytes, bool isSigned, bool isFloat);

// Channel `channel` of the voxel (x, y, z) of a raster of 8-, 16- or
// 32-bit integers, half floats or floats.
double SampleAt(const Raster& raster, int x, int y, int z, int channel = 0);

}  // namespace voxel_fixtures
