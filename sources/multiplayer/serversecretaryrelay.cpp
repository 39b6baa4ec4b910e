/*
 * Talks to the room directory over HTTP: an operation takes the base address from the settings,
 * gives up if it is empty, then builds a URL, hands it to Request and blocks until the reply is
 * in. Ok decides whether the reply counts, and the JSON helpers turn it into records, with
 * defaults in place of missing fields. The only state an object carries is the owner key, which
 * goes into the calls that list and schedule private rooms.
 */
#include "multiplayer/serversecretaryrelay.h"

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <thread>

#include <json/json.h>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "online/urltext.h"
#include "online/webservice.h"
#include "statesync/stateprocessorregister.h"

namespace {

// IsWellFormedCode spells out the same 36 characters as ranges and GenerateAccessCode draws an
// index below 36, so the three must change together.
constexpr const char* kCodeAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kCodeLength = 6;

// What a completed request left for its caller.
struct Reply {
  // Set last by the worker and polled by the waiting caller; being atomic, it makes the plain
  // fields below visible once it reads true.
  std::atomic<bool> done{false};
  long status = 0;
  bool completed = false;
  std::string body;
  Json::Value json;
};

// Runs one request and waits for its completion. The reply is read on the
// HTTP worker, and the caller reads it only after `done`.
std::shared_ptr<Reply> Request(int method, const std::string& url, const std::string& body = {}) {
  auto reply = std::make_shared<Reply>();
  WebUtils::UrlRequest request;
  request.SetMethod(method);
  request.SetUrl(url);
  if (!body.empty()) request.SetData(body);
  // The callback shares ownership of the reply. A null response still sets `done`, leaving status
  // 0 and `completed` false, which Ok rejects.
  request.SetCallback([reply](WebUtils::UrlResponsePtr response) {
    if (response) {
      reply->status = response->GetStatusCode();
      reply->completed = response->IsSucceeded();
      response->GetString(reply->body);
      reply->json = response->GetJson();
    }
    reply->done = true;
  });
  WebUtils::Service::GetInstance().AddRequest(request);
  while (!reply->done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return reply;
}

bool Ok(const Reply& reply) { return reply.completed && reply.status == 200; }

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, value) + "\n";
}

// A missing key or a value that is not a string gives an empty string. `object` must be a JSON
// object or null, since JsonCpp's const lookup by key fails on other types; callers check that
// first.
std::string Text(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

// A number sent as a string, or one outside the range of int, gives 0 just as a missing key does.
int Int(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isInt() ? value.asInt() : 0;
}

// Anything but an object yields a default record, whose empty name FindPrivateRoom takes as not
// found. The access code is not filled in here.
MultiplayerWire::ServerInfo ServerFromJson(const Json::Value& object) {
  MultiplayerWire::ServerInfo info;
  if (!object.isObject()) return info;
  info.name = Text(object, "instance_id");
  info.address = ServerSecretaryRelay::AddressFromPublicIp(Text(object, "public_ip"));
  info.region = Text(object, "region");
  info.userCount = Int(object, "usercount");
  info.procHash = Text(object, "proc_hash");
  return info;
}

}  // namespace

std::string ServerSecretaryRelay::GetDirectoryBase() {
  const std::string base = ConfigManager::GetStringVariable("roomDirectoryBase");
  if (base.rfind("https://", 0) != 0) {
    LOG_WARNING("Room directory base is not an https URL; the directory is not used");
    return {};
  }
  return base;
}

bool ServerSecretaryRelay::IsWellFormedCode(const std::string& code) {
  if (code.size() != kCodeLength) return false;
  for (char c : code) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

uint32_t ServerSecretaryRelay::AddressFromPublicIp(const std::string& text) {
  uint32_t address = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    uint32_t number = 0;
    size_t digits = at;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      number = number * 10 + static_cast<uint32_t>(text[digits] - '0');
      ++digits;
    }
    address = (address << 8) | (number & 0xFF);
    // Searching from the start of the part skips whatever follows its digits: in "7x.8" the next
    // part still begins at 8.
    const size_t dot = text.find('.', at);
    at = dot == std::string::npos ? text.size() : dot + 1;
  }
  return address;
}

std::vector<MultiplayerWire::ServerInfo> ServerSecretaryRelay::GetServerInfos() {
  std::vector<ServerInfo> servers;
  const std::string base = GetDirectoryBase();
  if (base.empty()) return servers;
  Json::Value body(Json::objectValue);
  body["Processor hash"] = StateProcessorRegister::GetProcessorHash();
  const auto reply = Request(WebUtils::UrlRequest::kPost,
                             JoinUrl(base, "serverApp", "prepareAndSendRooms"), CompactJson(body));
  if (!Ok(*reply) || !reply->json.isArray()) return servers;
  for (const Json::Value& element : reply->json) servers.push_back(ServerFromJson(element));
  return servers;
}

MultiplayerWire::ServerInfo ServerSecretaryRelay::FindPrivateRoom(const std::string& accessCode) {
  const std::string base = GetDirectoryBase();
  if (base.empty() || !IsWellFormedCode(accessCode)) return {};
  const auto reply =
      Request(WebUtils::UrlRequest::kPost, JoinUrl(base, "serverApp", "findPrivateInstance", accessCode));
  if (!Ok(*reply)) return {};
  const ServerInfo info = ServerFromJson(reply->json);
  // The directory answers a code it does not know with the name "DNE".
  if (info.name.empty() || info.name == "DNE") return {};
  return info;
}

std::vector<PrivateRoomInfo> ServerSecretaryRelay::GetPrivateRooms() const {
  std::vector<PrivateRoomInfo> rooms;
  const std::string base = GetDirectoryBase();
  if (base.empty()) return rooms;
  const auto reply = Request(WebUtils::UrlRequest::kPost,
                             JoinUrl(base, "serverApp", "getScheduledRoomsForKey", WebUtils::EscapedUrl(m_ownerKey)));
  if (!Ok(*reply) || !reply->json.isArray()) return rooms;
  for (const Json::Value& element : reply->json) {
    // Skipped rather than turned into an empty room. The duration is not read from the reply, so
    // it stays 0 in listed rooms.
    if (!element.isObject()) continue;
    PrivateRoomInfo room;
    room.year = Int(element, "year");
    room.month = Int(element, "month");
    room.day = Int(element, "day");
    room.hour = Int(element, "hour");
    room.minute = Int(element, "minute");
    room.accessCode = Text(element, "accessCode");
    rooms.push_back(room);
  }
  return rooms;
}

bool ServerSecretaryRelay::SchedulePrivateInstance(const PrivateRoomInfo& room) const {
  const std::string base = GetDirectoryBase();
  // NaN has to be refused here: it compares false with both limits below and would reach the cast.
  if (base.empty() || !IsWellFormedCode(room.accessCode) || !std::isfinite(room.duration)) {
    return false;
  }
  // Part hours round up, 1.5 to 2, before the range test, so 32767.5 becomes 32768 and is refused.
  // The test must precede the cast, because converting an out-of-range double to int16_t is
  // undefined.
  const double hours = std::ceil(room.duration);
  if (hours < std::numeric_limits<int16_t>::min() || hours > std::numeric_limits<int16_t>::max()) {
    return false;
  }
  const auto reply = Request(
      WebUtils::UrlRequest::kPost,
      JoinUrl(base, "serverApp", "schedulePrivateInstance", std::to_string(room.year),
              std::to_string(room.month), std::to_string(room.day), std::to_string(room.hour),
              std::to_string(room.minute), room.accessCode, WebUtils::EscapedUrl(m_ownerKey),
              std::to_string(static_cast<int16_t>(hours)), StateProcessorRegister::GetProcessorHash()));
  return Ok(*reply);
}

bool ServerSecretaryRelay::DeleteScheduledRoom(const std::string& room) {
  const std::string base = GetDirectoryBase();
  if (base.empty() || !IsWellFormedCode(room)) return false;
  return Ok(*Request(WebUtils::UrlRequest::kPost, JoinUrl(base, "serverApp", "cancelScheduledRoom", room)));
}

bool ServerSecretaryRelay::checkValidRoomHash(const std::string& room) {
  const std::string base = GetDirectoryBase();
  if (base.empty() || !IsWellFormedCode(room)) return false;
  const auto reply =
      Request(WebUtils::UrlRequest::kGet, JoinUrl(base, "serverApp", "checkValidRoomHash", room));
  // The comparison is exact: "true", or "True" with a newline after it, counts as not valid.
  return Ok(*reply) && reply->body == "True";
}

std::string ServerSecretaryRelay::GetAccessCode() const {
  std::set<std::string> inUse;
  const std::string base = GetDirectoryBase();
  if (!base.empty()) {
    const auto reply = Request(WebUtils::UrlRequest::kGet, JoinUrl(base, "serverApp", "getAccessCodes"));
    if (Ok(*reply) && reply->json.isArray()) {
      for (const Json::Value& code : reply->json) {
        if (code.isString()) inUse.insert(code.asString());
      }
    }
  }
  // When the directory gave no usable list, `inUse` is empty and the first code drawn is returned.
  std::string code = GenerateAccessCode();
  while (inUse.count(code) != 0) code = GenerateAccessCode();
  return code;
}

std::string ServerSecretaryRelay::GenerateAccessCode() const {
  if (sodium_init() < 0) LOG_ERROR("libsodium did not start; access codes are not random");
  std::string code;
  // randombytes_uniform gives 0 to 35 with equal chance, without the bias of a plain modulo; six
  // draws span 36^6, about 2.18 billion codes.
  for (size_t i = 0; i < kCodeLength; ++i) code += kCodeAlphabet[randombytes_uniform(36)];
  return code;
}

void ServerSecretaryRelay::DeleteTokenPath() {
  NQ::FileSystem::Delete("token.json", NQ::Location::ProgramData);
}
