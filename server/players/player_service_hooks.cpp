#include "server/players/player_service_hooks.h"

#include <string>

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/players/client_files.h"
#include "server/players/connection_admission.h"
#include "server/players/listeners.h"
#include "server/players/media_files.h"

namespace {

TMediaSettings CurrentMediaSettings() {
  TMediaSettings m;
  m.DataFolder = GlobalVar.DataFolder();
  m.MobileIcon = Setting::MobileIcon.sValue();
  m.LoaderGraphic = Setting::LoaderGraphic.sValue();
  m.ChipGraphic = Setting::ChipGraphic.sValue();
  m.AvatarGraphic = Setting::AvatarGraphic.sValue();
  m.BGLogoFile = Setting::BGLogoFile.sValue();
  m.CardGraphic[0] = Setting::CardGraphic1.sValue();
  m.CardGraphic[1] = Setting::CardGraphic2.sValue();
  m.CardGraphic[2] = Setting::CardGraphic3.sValue();
  m.CardGraphic[3] = Setting::CardGraphic4.sValue();
  m.AvatarCount = Setting::AvatarCount.sValue();
  m.TableGraphic = Setting::TableGraphic.sValue();
  m.TableGraphicFinal = Setting::TableGraphicFinal.sValue();
  return m;
}

}  // namespace

void RegisterPlayerServiceHooks() {
  TServerHooks& h = ServerHooks();
  h.CreateSSLHandlers = [] { CreateSSLHandlers(); };
  h.CreateHTTPServers = [] { CreateHTTPServers(); };
  h.CreateWSServers = [] { CreateWSServers(); };
  // The listeners log their own activation failure.
  h.StartListeners = [] {
    StartListeners();
    return std::string();
  };
  h.NameListenerThreads = [] { NameListenerThreads(); };
  h.StopListeners = [] {
    StopListeners();
    FreeSSLHandlers();
  };
  h.LoadClientFiles = [] {
    LoadClientFiles();
    const TMediaSettings media = CurrentMediaSettings();
    auto log = [](const std::string& Line) { LogData.AddError(Line); };
    LoadImages(media, log);
    LoadSounds(media, log);
  };
  h.FreeClientFiles = [] {
    FreeClientFiles();
    FreeSounds();
    FreeImages();
  };
  h.SweepConnections = [] {
    TConnectionSweep s;
    s.HTTPSweeps = ConnectData.KillIdleHTTP();
    s.WSSweeps = ConnectData.KillIdleTCP();
    s.HTTPRejections = ConnectData.ClearHTTPRejects();
    s.WSRejections = ConnectData.ClearTCPRejects();
    return s;
  };
}
