#pragma once
// ServerSecretaryRelay: the engine's client of the room directory, the web
// service that lists public session servers, finds a private room by its
// access code, lists, schedules and cancels private rooms, hands out
// access codes not in use and validates room codes. Every operation is one
// request on the process-wide HTTP service that the calling thread waits
// for (polling every 10 ms); a failed request or any status but 200 gives
// the empty or false result, without a log line.
//
// The directory's base address is the setting "roomDirectoryBase" and must
// be https. Codes go into URLs only when they are six characters of
// [0-9a-z]; the owner key is escaped. Durations that do not fit a signed
// 16-bit number are refused rather than wrapped.
//
// Threads: any; several operations may run at once.
#include <string>
#include <vector>

#include "multiplayer/serverinfo.h"

struct PrivateRoomInfo {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  double duration = 0.0;  // hours
  std::string accessCode;
};

class ServerSecretaryRelay {
 public:
  using ServerInfo = MultiplayerWire::ServerInfo;

  static std::vector<ServerInfo> GetServerInfos();
  // An empty record (empty name) when no room has this code, the code is
  // malformed or the directory cannot be reached.
  static ServerInfo FindPrivateRoom(const std::string& accessCode);
  std::vector<PrivateRoomInfo> GetPrivateRooms() const;
  bool SchedulePrivateInstance(const PrivateRoomInfo& room) const;
  static bool DeleteScheduledRoom(const std::string& room);
  static bool checkValidRoomHash(const std::string& room);
  // A fresh code that the directory does not list as in use.
  std::string GetAccessCode() const;
  // Deletes "token.json" in the ProgramData location; never read here.
  static void DeleteTokenPath();

  const std::string& GetOwnerKey() const { return m_ownerKey; }
  void SetOwnerKey(const std::string& key) { m_ownerKey = key; }

  // The https base address of the directory, from the settings; empty (and
  // logged) when the setting is not an https URL.
  static std::string GetDirectoryBase();
  // Six characters of [0-9a-z].
  static bool IsWellFormedCode(const std::string& code);
  // "a.b.c.d" as an IPv4 address, first octet high; each part's leading
  // digits, none giving 0.
  static uint32_t AddressFromPublicIp(const std::string& text);

 private:
  std::string GenerateAccessCode() const;

  std::string m_ownerKey = "-1";
};
