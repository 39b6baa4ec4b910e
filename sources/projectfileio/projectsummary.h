#pragma once
// DescribeProject: a plain-text account of a project file for people (the
// command line's info and convert, a host's details pane): the header
// (tree, height, block size, frames, channels, type, sizes), the display
// its source suggested (window as fractions of the full range, contrast,
// optical model), the blocks
// stored per level, the compression ratio (decoded bytes of the stored
// blocks over the bytes they take in the file), the blocks damaged or lost
// (every stored record is checked), whether the index had to be rebuilt,
// whether the metadata was lost, the painted mask (MaskSummary) and the
// metadata keys. A project that no longer holds all it stored ends in one
// more line, "Missing: " and what: its lost blocks and those failing their
// checks, by frame, level and node (the first sixteen of each), lost
// metadata, the meshes whose geometry file is gone, and a mask file that
// cannot be read or its blocks that do not. Opening for the summary writes
// nothing.
//
// Runs on the caller's thread; it opens the project for the call.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace ProjectIO {

// The summary; for a project that does not open, one line saying why.
// `trustedKeys` as for OpenProject.
std::string DescribeProject(const boost::filesystem::path& path,
                            const std::vector<std::string>& trustedKeys = {});

}  // namespace ProjectIO
