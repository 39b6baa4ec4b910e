// Skeleton files as `velquor swc import` reads them: the first input byte
// picks SWC, Vaa3D or NEURON hoc text, the rest is the file.
#include "fuzzinput.h"
#include "neuronhoc/hocimporter.h"
#include "projectfileio/coordinateframe.h"
#include "swcmanager/swcgraph.h"
#include "swcmanager/swcimportreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  if (size == 0) return 0;
  const int kind = data[0] % 3;
  static const char* const kExtensions[3] = {".swc", ".swc", ".hoc"};
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data + 1, size - 1, kExtensions[kind]);
  if (path.empty()) return 0;
  SWCImportReader::Records records;
  if (kind == 0) {
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(64.0f, 64.0f, 16.0f));
    SWCImportReader::ReadSWC(path.string(), frame, records);
  } else if (kind == 1) {
    SWCImportReader::ReadVaa3D(path.string(), glm::vec3(64.0f), glm::vec3(0.5f, 0.5f, 2.0f), records);
  } else {
    SWCP::Graph graph;
    HocImporter importer(&graph);
    importer.Import({path.string()});
  }
  return 0;
}
