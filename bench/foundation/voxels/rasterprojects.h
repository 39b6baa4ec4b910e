#pragma once
// Projects the mask benchmarks convert from volumes made in memory, in a
// scratch folder of their own under $TMPDIR.
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include <boost/filesystem/operations.hpp>

#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/raster/raster.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/rasterreader.h"
#include "projectfileio/project.h"

// Converts `source` into `target`: a project's image, or its mask file
// with `asMask`. False when the conversion failed.
inline bool ConvertRaster(const Raster& source, ProjectIO::Project target, bool asMask) {
  ConversionDriver driver(asMask);
  driver.SetInput(DataProvider(std::make_shared<RasterReader>(source)));
  driver.SetOutput(std::move(target));
  return driver.Start();
}

// $TMPDIR/`name` (or /tmp/`name`), emptied.
inline boost::filesystem::path FreshBenchFolder(const std::string& name) {
  const char* temp = std::getenv("TMPDIR");
  const boost::filesystem::path folder = boost::filesystem::path(temp != nullptr ? temp : "/tmp") / name;
  boost::filesystem::remove_all(folder);
  boost::filesystem::create_directories(folder);
  return folder;
}
