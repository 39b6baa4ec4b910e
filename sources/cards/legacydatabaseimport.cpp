#include "cards/legacydatabaseimport.h"

#include <json/json.h>
#include <sqlite3.h>
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cards/cardmanager.h"
#include "misc/base64.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
constexpr NQ::Location::Type kLegacyDatabaseWhere = NQ::Location::LocalAppData;
constexpr const char* kDatabase = "localdb.sqlite";
constexpr const char* kMedia = "media";
constexpr int kLegacyThumbnailDivisor = 4;

struct VolumeAttachment {
  int32_t id = 0;
  std::string projectName;
  std::string rendererName;
  std::string scenePose;
  std::string enabledOptions;
  int32_t timePoint = 0;
};

struct SliderSetting {
  int32_t id = 0;
  std::string name;
  float value = 0.0f;
  int32_t attachmentId = 0;
};

std::string RendererName(const std::string& code) {
  if (code == "s") return "Surface";
  if (code == "c") return "Cinematic";
  return "MultipurposeShader";
}

// SQL NULL reads as empty text.
std::string Text(sqlite3_stmt* row, int column) {
  const unsigned char* text = sqlite3_column_text(row, column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

std::string Formatted(const char* format, float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
  return buffer;
}

std::string LegacyBase64Of(const std::string& bytes) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
}

void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The picture at a quarter of each side as a 4-channel PNG; empty when it
// does not decode or would have no pixels.
std::string QuarterPng(const std::string& picture) {
  int width = 0;
  int height = 0;
  int channels = 0;
  const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(picture.data()), static_cast<int>(picture.size()),
                            &width, &height, &channels, 4),
      stbi_image_free);
  if (!pixels) return "";
  const int smallWidth = width / kLegacyThumbnailDivisor;
  const int smallHeight = height / kLegacyThumbnailDivisor;
  if (smallWidth <= 0 || smallHeight <= 0) return "";
  std::vector<unsigned char> small(static_cast<size_t>(smallWidth) * static_cast<size_t>(smallHeight) * 4);
  if (stbir_resize_uint8(pixels.get(), width, height, 0, small.data(), smallWidth, smallHeight, 0, 4) == 0) return "";
  std::string png;
  if (stbi_write_png_to_func(AppendBytes, &png, smallWidth, smallHeight, 4, small.data(), smallWidth * 4) == 0) {
    return "";
  }
  return png;
}

class LegacyImporter {
 public:
  // `path` names the database in the log.
  LegacyImporter(sqlite3* database, std::string path) : m_database(database), m_path(std::move(path)) {}

  // True when every row of the three tables was read and every card with a
  // picture was stored.
  bool Run(CardManager& cards) {
    bool complete = ForEachRow("PravikNotebookBackend_volumeattachment", 6, [this](sqlite3_stmt* row) {
      VolumeAttachment attachment{sqlite3_column_int(row, 0), Text(row, 1), RendererName(Text(row, 2)),
                                  Text(row, 3),               Text(row, 4), sqlite3_column_int(row, 5)};
      m_attachments[attachment.id] = attachment;
      return true;
    });
    complete &= ForEachRow("PravikNotebookBackend_slidertable", 4, [this](sqlite3_stmt* row) {
      const SliderSetting slider{sqlite3_column_int(row, 0), Text(row, 1),
                                 static_cast<float>(sqlite3_column_double(row, 2)), sqlite3_column_int(row, 3)};
      m_sliders[slider.attachmentId].push_back(slider);
      return true;
    });
    complete &= ForEachRow("PravikNotebookBackend_card", 13, [&](sqlite3_stmt* row) { return ImportCard(row, cards); });
    return complete;
  }

 private:
  // Runs "SELECT *" on the table, whose first `columns` columns are read.
  // A missing table holds no rows; a table with fewer columns (another
  // layout), a read that fails part-way, or a row `use` refuses, makes the
  // import incomplete.
  template <typename Use>
  bool ForEachRow(const char* table, int columns, Use use) {
    sqlite3_stmt* statement = nullptr;
    const std::string query = std::string("SELECT * FROM `") + table + "`;";
    if (sqlite3_prepare_v2(m_database, query.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      const std::string error = sqlite3_errmsg(m_database);
      sqlite3_finalize(statement);
      Log(1, "The legacy table %s of %s cannot be read: %s", table, m_path.c_str(), error.c_str());
      return error.rfind("no such table", 0) == 0;
    }
    if (sqlite3_column_count(statement) < columns) {
      LOG_ERROR("The legacy table %s of %s has %d columns where the import reads %d: it is another layout", table,
                m_path.c_str(), sqlite3_column_count(statement), columns);
      sqlite3_finalize(statement);
      return false;
    }
    bool complete = true;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) complete &= use(statement);
    if (result != SQLITE_DONE) {
      LOG_ERROR("Reading the legacy table %s of %s failed: %s", table, m_path.c_str(), sqlite3_errmsg(m_database));
      complete = false;
    }
    sqlite3_finalize(statement);
    return complete;
  }

  std::string RenderSettings(const VolumeAttachment& attachment, const std::vector<SliderSetting>& sliders) const {
    Json::Value renderer(Json::objectValue);
    Json::Value& options = renderer["EnabledOptions"] = Json::Value(Json::arrayValue);
    const std::vector<std::string> parts = Split(attachment.enabledOptions, ',');
    for (size_t i = 1; i < parts.size(); ++i) options.append(parts[i]);
    Json::Value& values = renderer["Sliders"] = Json::Value(Json::objectValue);
    std::string red;
    std::string green;
    std::string blue;
    for (const SliderSetting& slider : sliders) {
      if (slider.name == "intensityR") {
        red = Formatted("%f ", slider.value);
      } else if (slider.name == "intensityG") {
        green = Formatted("%f ", slider.value);
      } else if (slider.name == "intensityB") {
        blue = Formatted("%f", slider.value);
      } else {
        values["u_" + slider.name] = static_cast<double>(slider.value);
      }
    }
    values["u_intensity_rgb"] = red + green + blue;
    Json::Value document(Json::objectValue);
    document["ActiveRenderer"] = attachment.rendererName;
    document["Renders"][attachment.rendererName] = renderer;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, document);
  }

  static std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
      if (c == separator) {
        parts.emplace_back();
      } else {
        parts.back().push_back(c);
      }
    }
    return parts;
  }

  bool ImportCard(sqlite3_stmt* row, CardManager& cards) {
    const int32_t attachmentId = sqlite3_column_int(row, 12);
    const auto found = m_attachments.find(attachmentId);
    const VolumeAttachment attachment = found != m_attachments.end() ? found->second : VolumeAttachment();
    const auto sliders = m_sliders.find(attachmentId);

    CardRecord card;
    card.m_currentFrame = attachment.timePoint;
    try {
      card.PoseFromJson(Json::Value(Text(row, 7)));
      card.ScenePoseFromJson(Json::Value(attachment.scenePose));
    } catch (const std::exception& error) {
      Log(1, "A legacy card's pose is not readable and stays the default: %s", error.what());
    }
    // A card of the old database always had a pose, whatever its text held.
    card.m_hasPose = true;
    card.m_projectName = attachment.projectName;
    card.m_title = Text(row, 1);
    card.m_description = Text(row, 3);
    card.m_imageFilename = Text(row, 2);
    card.m_shaderSettings =
        RenderSettings(attachment, sliders != m_sliders.end() ? sliders->second : std::vector<SliderSetting>());

    // The picture name comes from the database: only a plain file name
    // may name a file in "media".
    const std::string& picture = card.m_imageFilename;
    if (picture.empty() || picture == "." || picture == ".." || picture.find_first_of("/\\:") != std::string::npos) {
      Log(1, "The legacy card %s names no picture in the media folder", card.m_title.c_str());
      return true;
    }
    NQ::FileHandle file = FileSystem::OpenFile(std::string(kMedia) + "/" + picture, NQ::IFile::FILE_READ, kLegacyDatabaseWhere);
    if (!file.Valid()) {
      Log(1, "The legacy card %s has no picture %s and is left out", card.m_title.c_str(), picture.c_str());
      return true;
    }
    const std::string bytes = ReadFileToString(file);
    file.Close();
    card.m_imageDataFull = LegacyBase64Of(bytes);
    const std::string thumbnail = QuarterPng(bytes);
    if (!thumbnail.empty()) card.m_imageDataThumbnail = LegacyBase64Of(thumbnail);
    return cards.SaveCardToDB(card.m_projectName, CardId(row), card);
  }

  // The card's identifier; a card without one (NULL or empty) takes one of
  // its row, the same at every run, so that such cards do not replace each
  // other under one key.
  static std::string CardId(sqlite3_stmt* row) {
    const std::string id = Text(row, 10);
    if (!id.empty()) return id;
    const std::string rowId = Text(row, 0);
    return rowId.empty() ? CardManager::NewCardId() : "legacy" + rowId;
  }

  sqlite3* m_database;
  std::string m_path;
  std::map<int32_t, VolumeAttachment> m_attachments;
  std::map<int32_t, std::vector<SliderSetting>> m_sliders;
};

bool ImportFrom(const std::string& path) {
  CardManager cards;
  sqlite3* database = nullptr;
  // Read-only: the import never changes the legacy database.
  if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    LOG_ERROR("The legacy database %s cannot be opened: %s", path.c_str(), sqlite3_errmsg(database));
    sqlite3_close(database);
    return false;
  }
  const bool complete = LegacyImporter(database, path).Run(cards);
  sqlite3_close(database);
  return complete;
}

}  // namespace

void ImportLegacyLocalDatabase() {
  try {
    if (!FileSystem::IsFile(kDatabase, kLegacyDatabaseWhere)) return;
    const std::string path = FileSystem::GetAbsolutePath(kDatabase, kLegacyDatabaseWhere).string();
    if (!ImportFrom(path)) {
      LOG_ERROR("The legacy database %s was not imported whole; it is kept for the next start", path.c_str());
      return;
    }
    FileSystem::Delete(kDatabase, kLegacyDatabaseWhere);
    FileSystem::Delete(kMedia, kLegacyDatabaseWhere);
  } catch (const std::exception& error) {
    LOG_ERROR("The legacy database import failed: %s", error.what());
  }
}
