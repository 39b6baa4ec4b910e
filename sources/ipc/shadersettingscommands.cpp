/*
 * Moves render schemes between the open main project and a file, with the path check and file
 * opening left to RemotePaths. Import reads the string and parses it completely before the project
 * is touched; export builds the complete record in memory before the disk is touched. So a failure
 * on either side leaves the target as it was.
 */
#include "ipc/shadersettingscommands.h"

#include <json/json.h>

#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "ipc/remotepaths.h"
#include "misc/filehelpers/commentedjson.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// A main project of another kind has no render schemes: as good as none.
RenderSchemes* MainRenderSchemes(Core* core) {
  VoxelProject* project = BaseProject::ToVoxelProject(core->GetProject());
  return project != nullptr ? project->GetRenderSchemes() : nullptr;
}

}  // namespace

void ImportShaderSettingsCommand::Execute(const char* data, size_t count) {
  const std::string path = ArgumentText(data, count);
  // The project is checked before the path, so without one no file is opened.
  RenderSchemes* schemes = MainRenderSchemes(GetCore());
  if (schemes == nullptr) return FinishWith("Cannot import shader settings because no project is open.");
  const std::string refusal = "Could not open shader settings JSON file at \"" + path + "\".";
  NQ::FileHandle file = RemotePaths::OpenConfined(path, NQ::IFile::FILE_READ);
  if (!file.Valid()) return FinishWith(refusal);
  auto reader = NQSerialisation::Serialiser::ForReading(file);
  std::string text;
  NQSerialisation::ReadString(reader, text);
  // Schemes that do not parse would reset the project's look to nothing.
  Json::Value document;
  std::string errors;
  // An array or a bare number can be valid JSON too, hence the object test. The reply is the same
  // as for a file that would not open.
  if (!CommentedJson::Parse(text, document, errors) || !document.isObject())
    return FinishWith(refusal);
  schemes->Deserialize(document);
  FinishWith("Loaded shader settings from \"" + path + "\".");
}

void ExportShaderSettingsCommand::Execute(const char* data, size_t count) {
  const std::string path = ArgumentText(data, count);
  RenderSchemes* schemes = MainRenderSchemes(GetCore());
  if (schemes == nullptr) return FinishWith("Cannot export shader settings because no project is open.");
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  const std::string text = Json::writeString(builder, schemes->Serialize()) + "\n";
  // WriteConfined takes all the bytes at once, so the record is first serialised into memory. The
  // view passed to it does not own them: record has to live until the call returns.
  NQ::FileHandle record(new NQ::MemoryFileAppenable());
  auto writer = NQSerialisation::Serialiser::ForWriting(record);
  NQSerialisation::WriteString(writer, text);
  const RemotePaths::ConfinedWrite write =
      RemotePaths::WriteConfined(path, std::string_view(record.GetPointerConst(), record.GetSize()));
  // Tested before Written(), which is false for a refusal as well; `failure` holds a reason only
  // when the write itself failed.
  if (write.refused) return FinishWith("Could not open file \"" + path + "\" for writing.");
  if (!write.Written()) {
    return FinishWith("Could not write shader settings to \"" + path + "\": " + write.failure +
                      "; the file there is as it was.");
  }
  FinishWith("Exported shader settings to \"" + path + "\".");
}
