// Sharing, as the hosts see it: the data-share uploads, the cloud
// library's two suppliers with their records, and the launch links of the
// user's other programs.
%{
#include "kelvarn/kelvarnrelay.h"
#include "online/cloudlibrary/cloudlibrarysupplier.h"
#include "online/cloudlibrary/presentationentry.h"
#include "online/cloudlibrary/presentationsdatasupplier.h"
#include "online/cloudlibrary/viewdatasupplier.h"
#include "online/cloudlibrary/viewproject.h"
#include "online/ddehandler/ddehandler.h"
#include "scene/roommanager.h"
%}

// The cloud record would meet the presentation library's entry, which the
// hosts already know by this name.
%rename(CloudPresentationEntry) ::PresentationEntry;
%include "online/cloudlibrary/presentationentry.h"
%include "online/cloudlibrary/viewproject.h"
// How a kind is described stays with the engine.
%ignore CloudLibrarySupplier::TokenSlot;
%ignore CloudLibrarySupplier::Kind;
%include "online/cloudlibrary/cloudlibrarysupplier.h"
%include "online/cloudlibrary/presentationsdatasupplier.h"
%include "online/cloudlibrary/viewdatasupplier.h"

// Hosts hand the relay the room itself, whose progress bar it shows.
%ignore KelvarnRelay::SetRoomManager(IProgressSink*, UserAuthenticator*);
%include "kelvarn/kelvarnrelay.h"
%extend KelvarnRelay {
  void SetRoomManager(RoomManager* room, UserAuthenticator* account) { $self->SetRoomManager(room, account); }
}

// The listener's half is the engine's.
%ignore DDEHandler::RecordCommand;
%include "online/ddehandler/ddehandler.h"
