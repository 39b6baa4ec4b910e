// The scene services hosts reach through Core: the room (its progress-bar
// callbacks, seating, visibility, TV and brightness), the HUD's messages,
// and a project's head-following slab. The Core makes, updates, draws and
// destroys them; hosts only call and read.
%{
#include "datalibraries/iprogressbar.h"
#include "scene/hud.h"
#include "scene/roommanager.h"
#include "supplementalfiles/headslabmanager.h"
%}

%template(Mat4List) std::vector<glm::mat4>;

// Made by the Core and driven by its frame; render-thread steps, not host
// calls.
%ignore RoomManager::RoomManager;
%ignore RoomManager::~RoomManager;
%ignore RoomManager::Init;
%ignore RoomManager::Update;
%ignore RoomManager::RenderNodes;
%ignore RoomManager::GetNode;
%ignore RoomManager::GetChair;
%ignore RoomManager::GetTable;
%ignore RoomManager::GetRoundTable;
%ignore RoomManager::GetTVTarget;
%ignore RoomManager::MoveTransformToFrontOfChair;
%ignore RoomManager::GetSelectedChairTransform;
%ignore RoomManager::ToDisplayable;
%ignore RoomManager::ChairTransforms;
%ignore RoomManager::kRoomModel;
// Formatted text would reach the host as a C format; hosts do not log to
// the TV.
%ignore RoomManager::PushTextline;
// The projects' messages; hosts show theirs on the HUD.
%ignore RoomManager::ShowMessage;
// The room is the projects' progress sink too; hosts know it as the
// libraries' progress bar.
%warnfilter(402) RoomManager;

%ignore HUD::HUD;
%ignore HUD::~HUD;
%ignore HUD::Init;
%ignore HUD::SetPanel;
%ignore HUD::GetPanel;
%ignore HUD::Inputs;
%ignore HUD::ScaleBarSource;
%ignore HUD::ScaleBarLength;
%ignore HUD::Update;
%ignore HUD::PreDrawGUI;
%ignore HUD::Draw;
%ignore HUD::NonGUIDraw;
%ignore HUD::OffScreenRender;
%ignore HUD::GetOrientation;
%ignore HUD::GetFramebuffer;
%ignore HUD::GetScaleBar;
%ignore HUD::GetLabel;
%ignore HUD::Now;
%ignore HUD::GetMicLevel;
%ignore HUD::FormatRecordingTime;
%ignore HUD::ShortDeviceName;
%ignore HUD::GetMessageDurationMs;

// The project's frame calls it with the world transform.
%ignore HeadSlabManager::Update;

// The room is the progress bar the libraries' long work reports to.
%include "datalibraries/iprogressbar.h"
%include "scene/roommanager.h"
%include "scene/hud.h"
%include "supplementalfiles/headslabmanager.h"
