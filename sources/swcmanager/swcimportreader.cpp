#include "swcmanager/swcimportreader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// The float nearest to one third, as the mean voxel size is formed.
constexpr float kSWCImportOneThird = 0.33333334f;
constexpr int64_t kSWCImportNoParent = -1;

// Raised while reading one line; carries what went wrong.
struct SWCImportLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<std::string> SWCImportSplit(const std::string& line, const char* separators) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t end = line.find_first_of(separators, start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

int32_t SWCImportInteger(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::logic_error&) {
    throw SWCImportLineError("\"" + text + "\" is not an integer");
  }
}

float SWCImportReal(const std::string& text) {
  try {
    return std::stof(text);
  } catch (const std::logic_error&) {
    throw SWCImportLineError("\"" + text + "\" is not a number");
  }
}

glm::vec3 SWCImportPosition(const std::vector<std::string>& fields) {
  return glm::vec3(SWCImportReal(fields[2]), SWCImportReal(fields[3]), SWCImportReal(fields[4]));
}

}  // namespace

bool SWCImportReader::ReadLines(const std::string& path, std::vector<std::string>& lines) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    LOG_ERROR("The skeleton file %s cannot be opened", path.c_str());
    return false;
  }
  const std::string text = ReadFileToString(file);
  lines = SWCImportSplit(text, "\n");
  return true;
}

size_t SWCImportReader::HeaderEnd(const std::vector<std::string>& lines) {
  size_t end = 0;
  while (end < lines.size() && !lines[end].empty() && lines[end][0] == '#') ++end;
  return end;
}

glm::vec3 SWCImportReader::ReadOffset(const std::vector<std::string>& lines, size_t headerEnd, size_t& line) {
  glm::vec3 offset(0.0f);
  for (line = 0; line < headerEnd; ++line) {
    if (lines[line].rfind("# OFFSET", 0) != 0) continue;
    const std::vector<std::string> pieces = SWCImportSplit(lines[line], " ");
    if (pieces.size() < 5) throw SWCImportLineError("the offset needs three numbers");
    offset = glm::vec3(SWCImportReal(pieces[2]), SWCImportReal(pieces[3]), SWCImportReal(pieces[4]));
  }
  return offset;
}

void SWCImportReader::Add(const SWCP::Vertex& vertex, int64_t parent, Records& records) {
  if (parent != kSWCImportNoParent) records.edges.emplace_back(parent, vertex.id);
  records.vertices.push_back(vertex);
}

void SWCImportReader::ReadSWCSample(const std::vector<std::string>& fields, int64_t idOffset, const glm::vec3& offset,
                                    const ProjectIO::CoordinateFrame& frame, Records& records) {
  const int64_t id = std::strtoll(fields[0].c_str(), nullptr, 10) + idOffset;
  const int32_t type = SWCImportInteger(fields[1]);
  const glm::vec3 position = frame.FromCustomFrame(
      SWCImportPosition(fields) + offset, ProjectIO::CoordinateFrame::Center, ProjectIO::CoordinateFrame::Voxels);
  float radius = frame.FromCustomFrame(SWCImportReal(fields[5]), ProjectIO::CoordinateFrame::Voxels);
  if (radius == 0.0f || std::isnan(radius)) radius = 1.0f;
  int64_t parent = SWCImportInteger(fields[6]);
  if (parent != kSWCImportNoParent) parent += idOffset;
  Add(SWCP::Vertex(id, type, position.x, position.y, position.z, radius), parent, records);
}

bool SWCImportReader::ReadSWC(const std::string& path, int64_t idOffset, const ProjectIO::CoordinateFrame& frame,
                              Records& records) {
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  const size_t headerEnd = HeaderEnd(lines);
  size_t line = 0;
  try {
    const glm::vec3 offset = ReadOffset(lines, headerEnd, line);
    for (line = headerEnd; line < lines.size(); ++line) {
      const std::string& text = lines[line];
      const auto first =
          std::find_if(text.begin(), text.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
      const std::vector<std::string> fields = SWCImportSplit(std::string(first, text.end()), " \t");
      if (fields.size() == 7) ReadSWCSample(fields, idOffset, offset, frame, records);
    }
  } catch (const SWCImportLineError& error) {
    LOG_ERROR("The SWC file %s cannot be imported: line %zu: %s", path.c_str(), line + 1, error.what());
    return false;
  }
  return true;
}

void SWCImportReader::ReadVaa3DSample(const std::vector<std::string>& fields, const glm::vec3& size,
                                      const glm::vec3& voxelSize, Records& records) {
  const glm::vec3 read = SWCImportPosition(fields);
  const float x = read.x / voxelSize.x - size.x * 0.5f;
  const float y = size.y * 0.5f - read.y / voxelSize.y;
  const float z = read.z / voxelSize.z - size.z * 0.5f;
  const float radius = SWCImportReal(fields[5]) / ((voxelSize.y + voxelSize.x + voxelSize.z) * kSWCImportOneThird);
  const int64_t id = std::strtoll(fields[0].c_str(), nullptr, 10);
  const int32_t type = std::atoi(fields[1].c_str());
  Add(SWCP::Vertex(id, type, x, y, z, radius), SWCImportInteger(fields[6]), records);
}

bool SWCImportReader::ReadVaa3D(const std::string& path, const glm::vec3& size, const glm::vec3& voxelSize,
                                Records& records) {
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return false;
  size_t line = HeaderEnd(lines);
  try {
    for (; line < lines.size(); ++line) {
      std::string text = lines[line];
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (text.empty()) continue;
      const std::vector<std::string> fields = SWCImportSplit(text, " ");
      if (fields.size() != 7) throw SWCImportLineError("a sample needs seven fields separated by single blanks");
      ReadVaa3DSample(fields, size, voxelSize, records);
    }
  } catch (const SWCImportLineError& error) {
    LOG_ERROR("The Vaa3D file %s cannot be imported: line %zu: %s", path.c_str(), line + 1, error.what());
    return false;
  }
  return true;
}
