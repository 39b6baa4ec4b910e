#pragma once
// MultiplayerClient: the client side of a shared room. Core creates one with
// the application's world state; the frame loop calls Update once a frame.
// The host, the multiplayer tool and the narration player call Init,
// DiscoverLocalServers, Connect, Disconnect, Deinit, Pause, Unpause and
// Record; everything in the engine that changes shared state calls one of
// the Update... setters (multiplayerclientsetters.cpp).
//
// States: Offline (setters write the world state only), Idle (after Init:
// discovery replies are taken, outgoing datagrams dropped), Connected (full
// exchange; the avatar records go out every frame; more than 5 s without a
// datagram from the server ends the session, and the log line says whether
// the room had given this user a slot), Recording (records go to the
// recording file instead of the network, user slot 0), Paused (setters
// write the world state; keep-alives and the time-out go on).
//
// Send path: records are appended to the current datagram in a 1400-byte
// send buffer; a full datagram joins the outgoing list, which Update sends;
// sent datagrams wait in the sent list until the server acknowledges them.
// Larger records go as fragment groups. Received: see
// multiplayerclientreceive.cpp. Input from the network is never trusted:
// a malformed datagram or TCP message is dropped, counted and logged at most
// once a second; fragment groups and held bytes are bounded; setters never
// throw.
//
// Threads: render thread only, no lock; the packet managers' workers never
// call in. Copies share the packet managers and file handles.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "foundation/voxels/raster/raster.h"
#include "multiplayer/looksender.h"
#include "multiplayer/multiplayerwire.h"
#include "multiplayer/tcpmessageassembler.h"
#include "network/droppedinput.h"
#include "network/packet.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "nqframework/nqrecords/staterecords.h"
#include "statesync/worldstate.h"

namespace Network {
class SenderSet;
class UDPPacketManager;
class TCPPacketManager;
}  // namespace Network

using ServerInfo = MultiplayerWire::ServerInfo;
using TCPPacketHeader = MultiplayerWire::TCPPacketHeader;

class MultiplayerClient : public LookSender {
 public:
  enum State : uint32_t { Offline = 0, Idle = 1, Connected = 2, Recording = 3, Paused = 4 };

  // Where the client finds the room; Init reads them from the settings
  // ("localUDP", "multiplayerServerUDPPort", "multiplayerServerTCPBasePort",
  // "multiplayerClientTCPFirstPort", "multiplayerClientTCPLastPort",
  // "multiplayerDiscoveryAddress", "multiplayerVoiceKey",
  // "multiplayerMaxTCPMessageBytes") unless a test has fixed them.
  struct Endpoints {
    uint16_t localUDPPort = 0;
    uint16_t serverUDPPort = MultiplayerWire::kServerUDPPort;
    uint16_t serverTCPBasePort = MultiplayerWire::kServerTCPBasePort;
    uint16_t clientTCPFirstPort = MultiplayerWire::kClientTCPFirstPort;
    uint16_t clientTCPLastPort = MultiplayerWire::kClientTCPLastPort;
    uint32_t discoveryAddress = MultiplayerWire::kLimitedBroadcast;
    // Obfuscation of the voice stream, not encryption: every client holds it.
    std::string voiceKey = "VqVoiceStream-7Hq2Lm9Xc4Rt8Kp3Zw";
    uint64_t maxTCPMessageBytes = TCPMessageAssembler::kDefaultMessageLimit;
  };
  // The clock of the time-out, in whole seconds (steady by default). Tests
  // replace it.
  using WallClock = std::function<int64_t()>;
  // Where the avatar values come from each frame: the settings store unless
  // a test or the fuzz target gives its own.
  struct SettingSource {
    std::function<int(const char*)> readInt;
    std::function<std::string(const char*)> readString;
  };

  explicit MultiplayerClient(StateSync::WorldState* worldState);
  ~MultiplayerClient() override;
  MultiplayerClient(const MultiplayerClient&) = default;
  MultiplayerClient& operator=(const MultiplayerClient&) = default;

  void Init();
  void Deinit();
  // Starts a session with `server`, unless the room could not take the
  // join: a code that is not the room's (when the server told it), none
  // for a room that needs one, or one too long for its join record. A
  // refused join logs one line naming the room and why and changes nothing
  // (GetState stays as it was).
  void Connect(ServerInfo server, const std::string& accessCode);
  void Disconnect();
  void Pause();
  virtual void Unpause();
  void DiscoverLocalServers();
  // The servers that answered the last discovery, 64 at most (replies may
  // come from any address a peer makes up).
  std::vector<ServerInfo> GetLocalServerList() const;
  virtual void Update(float seconds);
  // Queues a datagram the caller built (the narration player's replay).
  void PushUpdatePacket(Network::Packet& packet);
  // Starts recording into `file`: every record that would be sent is
  // appended as a recording entry instead.
  void Record(NQ::FileHandle file);
  // Sends (or records) one large record as a fragment group. The file holds
  // magic and header first unless `headerless`.
  void WritePendingPacketFragments(NQ::FileHandle& file, bool headerless);

  State GetState() const { return m_state; }
  bool IsActiveState() const { return m_state == Connected || m_state == Recording; }
  int32_t GetUserId() const { return m_userId; }
  uint32_t GetClientSlots() const { return m_clientSlots; }
  // The key voice blocks travel scrambled with; the audio scene unscrambles.
  const std::string& GetVoiceKey() const { return m_endpoints.voiceKey; }
  double GetTime() const { return m_time; }
  bool GetIsMuted() const { return m_muted; }
  void SetIsMuted(bool muted) { m_muted = muted; }
  bool GetShowTCPWarning() const { return m_showTCPWarning; }
  void SetShowTCPWarning(bool show) { m_showTCPWarning = show; }
  std::pair<bool, bool> GetAreMenusDirty() const { return m_menusDirty; }
  void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_menusDirty = dirty; }
  std::set<std::string> GetRecordedProjects() const { return m_recordedProjects; }
  void SetIsNarrationPlaying(bool playing) { m_narrationPlaying = playing; }
  bool IsNarrationPlaying() const override { return m_narrationPlaying; }
  // Datagrams and TCP messages dropped as malformed or beyond a bound.
  uint64_t GetDroppedInputCount() const { return m_droppedInput->GetCount(); }
  // The sequence of the datagram that carries the records set so far.
  uint32_t GetOutgoingSequence() const;
  // True once the room's state this client holds was built by a server that
  // had received datagram `sequence` (or once the session that sent it is
  // over). A snapshot the server built before then still shows the state
  // from before this user's change: taking it would undo the change.
  bool HasRoomSeen(uint32_t sequence) const;

  // Diagnostics and tests: fixed endpoints (Init then reads no settings) and
  // the session clock.
  void SetEndpoints(const Endpoints& endpoints);
  void SetWallClock(WallClock clock) { m_clock = std::move(clock); }
  void SetSettingSource(SettingSource source) { m_settings = std::move(source); }
  uint16_t GetLocalUDPPort() const;

  // State-item setters: multiplayerclientsetters.cpp.
  void UpdateAngleMeasurements(const std::vector<StateRecords::AngleAnchor>& anchors);
  void UpdateAreLeftRadialMenusOpen(bool& open);
  void UpdateAreMenusOpen(uint32_t mask, bool open);
  void UpdateAreRightRadialMenusOpen(bool& open);
  void UpdateArrowDecorations(const std::vector<StateRecords::Arrow>& arrows);
  void UpdateAttachedColorMatrix(const glm::ivec4& matrix) override;
  void UpdateAttachedColorPalette(int32_t palette);
  void UpdateAttachedFrameHz(uint8_t frameHz);
  void UpdateAttachedMeshTransform(const glm::mat4& transform) override;
  void UpdateAttachedProject(const std::string& name);
  void UpdateAttachedProjectTransform(const glm::mat4& transform);
  void UpdateAttachedRasterPalette(Raster palette);
  void UpdateAttachedShaderRenderID(int32_t id) override;
  void UpdateAttachedShaderUniforms(const std::string& uniforms) override;
  void UpdateAttachedShaderVariant(int32_t variant) override;
  void UpdateAttachedTimepointID(uint32_t id);
  // 16-bit mono samples; `bytes` at most 2708 (larger buffers are refused).
  virtual void UpdateAudioBuffer(const int16_t* samples, uint32_t bytes, double time);
  void UpdateAutoBrightness(bool& on);
  void UpdateAvatarEmotion(uint8_t emotion);
  void UpdateBoxDecorations(const std::vector<StateRecords::Box>& boxes);
  void UpdateChairCount(uint8_t count);
  void UpdateColorMatrix(const glm::ivec4& matrix) override;
  void UpdateColorPalette(int32_t palette);
  void UpdateConferenceTableID(uint8_t id);
  void UpdateConfetti(std::pair<double, bool> confetti);
  void UpdateCountingPointColorMap(const std::map<int32_t, int32_t>& colors);
  void UpdateCountingPointUniqueID(int32_t id);
  void UpdateCountingPoints(const std::vector<StateRecords::ColorPoint>& points);
  void UpdateCutMeshes(bool cut);
  void UpdateCutplaneAngleOffset(float offset);
  void UpdateCutplanes(std::vector<glm::vec4>& planes) override;
  void UpdateDrawingPoints(const StateRecords::DrawingNode& node);
  void UpdateDroneCameraTransform(const glm::mat4& transform);
  void UpdateFrameHz(uint8_t frameHz);
  void UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second);
  void UpdateHardwareType(uint8_t type);
  void UpdateHeadTransform(const glm::mat4& transform);
  void UpdateIsAttachedMoviePlaying(bool playing);
  void UpdateIsMirrorModeEnabled(bool enabled);
  void UpdateIsMoviePlaying(bool playing);
  void UpdateIsMuted();
  void UpdateIsPassthroughModeEnabled(bool enabled);
  void UpdateIsRayCasterSaved(bool saved);
  void UpdateIsRoomOn(bool on);
  void UpdateLabels(const std::vector<StateRecords::PlacedLeaderLabelInfo>& labels);
  void UpdateLeftRadialSelection(uint8_t selection);
  void UpdateLengthMeasurements(const std::vector<StateRecords::LengthMeasurement>& lengths);
  void UpdateMVDAxisIndex(const glm::ivec4& index);
  void UpdateMVDSource(uint8_t source);
  void UpdateMVDTransform(const glm::mat4& transform);
  void UpdateMaskTexelByID(const std::vector<StateRecords::MaskTexel>& texels);
  void UpdateMenuPanelVisibility(uint32_t visibility);
  void UpdateMeshCutDistance(float distance);
  void UpdateMeshTransform(const glm::mat4& transform) override;
  void UpdateMeshTransforms(const std::string& meshName, const glm::mat4& transform) override;
  void UpdateMultiTrackingHash(const std::string& hash);
  void UpdateMultiTrackingSeries(const std::map<int32_t, StateRecords::OnionPointSeries>& series);
  void UpdateNarrationMenuState(uint16_t state);
  void UpdateNarrationMenuTransform(const glm::mat4& transform);
  void UpdateNarrationState(uint8_t state);
  void UpdateNarrationViewerLookDirection(const glm::vec3& direction);
  void UpdateNarrationViewerPosition(const glm::vec3& position);
  void UpdateNewAttachedColorPalette(const std::string& hash) override;
  void UpdateNewColorPalette(const std::string& hash) override;
  void UpdateOpenedProject(const std::string& name);
  void UpdatePartyMode(double partyMode);
  void UpdateProjectTransform(const glm::mat4& transform);
  void UpdateROI(const std::pair<glm::vec3, glm::vec3>& corners, bool locked, bool overlap);
  void UpdateRasterPalette(Raster palette) override;
  void UpdateRayCasterTransform(const glm::mat4& transform);
  void UpdateRightRadialSelection(uint8_t selection);
  void UpdateRoiMask(const StateRecords::MaskStroke& stroke);
  void UpdateRoomBrightnessValue(float& brightness);
  void UpdateRotationCount(int32_t count);
  void UpdateRotationDirection(const glm::vec3& direction);
  void UpdateRotationPoint(const glm::vec3& point);
  void UpdateSelectedMesh(const std::string& mesh);
  void UpdateShaderRenderID(int32_t id) override;
  void UpdateShaderUniforms(const std::string& uniforms) override;
  void UpdateShaderVariant(int32_t variant) override;
  void UpdateShouldClearWhiteboard(bool clear);
  void UpdateShowHideMasks(int32_t show);
  void UpdateSkyboxID(int32_t id);
  void UpdateSpinData(bool spin);
  void UpdateSupplementalImage(const std::string& name, NQ::FileHandle image);
  void UpdateSurfaceGlobalOpacity(float opacity) override;
  void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) override;
  void UpdateTimepointID(uint32_t id);
  void UpdateToolNames(const std::string& left, const std::string& right);
  void UpdateTransferFunctionColors(
      const std::vector<StateRecords::TransferFunctionColor>& colors) override;
  void UpdateTransferFunctionOpacity(
      const std::vector<StateRecords::TransferFunctionOpacity>& opacities) override;
  void UpdateUseHighestTagOpacity(bool use);
  void UpdateUserAffiliation(const std::string& affiliation);
  void UpdateUserAvatarInfo(std::string url, uint8_t version, bool narrator);
  void UpdateUserColor(int32_t color);
  void UpdateUserGeometry(const std::string& geometry);
  void UpdateUserName(const std::string& name);
  void UpdateWhiteboardStrokes(const StateRecords::WhiteboardStroke& stroke);

 private:
  friend class MultiplayerClientTestAccess;

  // Who may call a setter while a narration plays: kNone everyone, kAlways
  // nobody, kUnlessInRoom only in Connected and Paused.
  enum class Guard { kNone, kAlways, kUnlessInRoom };
  // When a setter writes the world state: kOffline in Offline, Recording and
  // Paused; kRecording in Recording only; kNever.
  enum class Local { kOffline, kRecording, kNever };
  struct Item {
    uint32_t type;
    Guard guard;
    Local local;
    bool perUser;          // the body starts with the user's slot
    bool fragmentGroup;    // always sent as a fragment group
  };
  using BodyWriter = std::function<void(NQSerialisation::Serialiser&)>;
  struct SnapshotGroup {
    uint16_t groupSize = 0;
    std::map<uint16_t, std::vector<uint8_t>> fragments;
    size_t bytes = 0;
  };
  struct RecordGroup {
    uint32_t sequence = 0;
    uint16_t groupSize = 0;
    std::map<uint16_t, Network::Packet> fragments;
    size_t bytes = 0;
  };

  void SetTime(double seconds) { m_time = seconds; }
  int64_t Now() const;
  UDPPacketHeader NewUDPPacketHeader(MultiplayerWire::PacketType type);
  static TCPPacketHeader NewTCPPacketHeader(uint64_t size) { return TCPPacketHeader{size}; }
  void BeginDatagram(MultiplayerWire::PacketType type);
  void CheckUpdatePacketSize(size_t size);
  void PushUpdatePacket(NQ::FileHandle datagram);
  Network::Packet ToServer(const uint8_t* bytes, size_t size) const;
  void SendOutgoing();
  void ResendUnacknowledged();
  void ReplaySentRecords();
  void RecordOutgoing();
  void AppendRecordingEntry(const uint8_t* bytes, size_t size);
  void QueueAvatarRecords();
  // Until the server has given a slot: the room's access code, which the
  // server asks for before it gives one.
  void QueueJoinRecord();
  // Why Connect must not begin a session with `server`; empty when it may.
  static std::string JoinRefusal(const ServerInfo& server, const std::string& accessCode);
  void LoseConnection();

  // Setters' shared path: guard, local write through the item's processor,
  // then the record into the datagram or as a fragment group.
  bool PassesGuard(Guard guard) const;
  bool WritesLocally(Local local) const;
  bool Queues() const { return m_state == Idle || m_state == Connected || m_state == Recording; }
  void Set(const Item& item, const BodyWriter& body);
  void ApplyLocally(const std::vector<uint8_t>& record);
  void QueueRecord(const std::vector<uint8_t>& record, bool fragmentGroup);
  void SendFragmentGroup(const uint8_t* record, size_t size);
  std::vector<uint8_t> BuildRecord(const Item& item, const BodyWriter& body) const;

  // Reception (multiplayerclientreceive.cpp).
  void ProcessUDPPacket(Network::Packet packet);
  void ProcessTCPPacket(Network::Packet packet);
  void AcknowledgeFrom(const UDPPacketHeader& header);
  void UndoAcknowledgement(uint32_t savedHighest);
  void TakeServerInfo(const Network::Packet& packet);
  void TakeSnapshot(const Network::Packet& packet, const UDPPacketHeader& header,
                    uint32_t savedHighest);
  void TakeRecords(const Network::Packet& packet, const UDPPacketHeader& header);
  // Applies a whole 'g' message; `slot`, already checked, becomes the
  // user's only when it applies.
  void TakeSnapshotMessage(const uint8_t* message, size_t size, const UDPPacketHeader& header, uint32_t savedHighest,
                           uint32_t slot);
  bool ApplySnapshotMessage(const uint8_t* message, size_t size);
  void ApplyShadowToWorld();
  void CarryOvertakenEvents(const StateBuffer& overtaken);
  void ChangeSlot(uint32_t slot);
  void DropStaleSnapshotGroups();
  void EraseSnapshotGroup(std::map<uint32_t, SnapshotGroup>::iterator group);

  bool m_narrationPlaying = false;
  double m_time = 0.0;
  std::map<uint32_t, ServerInfo> m_localServers;
  // Whether this update has already put a snapshot into the world state,
  // whose events nobody has read yet.
  bool m_snapshotAppliedThisFrame = false;
  std::shared_ptr<Network::UDPPacketManager> m_udp;
  // The session's server endpoint, the one member of the UDP manager's:
  // every other sender's datagrams (discovery replies, a flood at this
  // port) wait in its strangers' queue, bounded per address, and never
  // take the server's room.
  std::shared_ptr<Network::SenderSet> m_serverSender;
  std::shared_ptr<Network::TCPPacketManager> m_tcp;
  State m_state = Offline;
  int64_t m_lastHeard = 0;
  uint32_t m_nextSequence = 0;
  uint32_t m_highestReceived = 0;
  std::deque<uint32_t> m_received;
  StateSync::WorldState* m_worldState;
  std::vector<uint8_t> m_mergeBuffer;
  std::map<uint32_t, SnapshotGroup> m_snapshotGroups;
  size_t m_snapshotGroupBytes = 0;
  NQ::FileHandle m_recordingFile;
  int32_t m_userId = -1;
  uint32_t m_clientSlots = 0;
  std::map<std::pair<uint32_t, uint32_t>, RecordGroup> m_recordGroups;
  size_t m_recordGroupBytes = 0;
  std::vector<uint8_t> m_sendBuffer;
  std::deque<Network::Packet> m_outgoing;
  std::deque<std::pair<uint32_t, StateSync::WorldState>> m_history;
  std::deque<Network::Packet> m_sent;
  ServerInfo m_server;
  std::string m_accessCode;
  StateSync::WorldState m_shadow;
  NQ::FileHandle m_current;
  std::shared_ptr<TCPMessageAssembler> m_tcpMessages;
  // The connection whose stream m_tcpMessages reads: a new connection
  // (a reconnect of the manager's own) starts a new stream.
  uint32_t m_tcpConnection = 0;
  uint32_t m_lastSnapshotId = 0;
  // The highest of this client's datagrams the server had received when it
  // built the last snapshot applied; -1 before the session's first.
  int64_t m_snapshotAcknowledged = -1;
  std::set<std::string> m_recordedProjects;
  std::pair<bool, bool> m_menusDirty{false, false};
  bool m_muted = false;
  bool m_showTCPWarning = false;

  bool m_discovering = false;
  bool m_managersStopped = false;
  bool m_fixedEndpoints = false;
  Endpoints m_endpoints;
  WallClock m_clock;
  SettingSource m_settings;
  std::shared_ptr<Network::DroppedInput> m_droppedInput;
};
