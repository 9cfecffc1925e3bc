/*
 * Connects the stored settings to the loaders and the page builder. At start the media settings
 * are copied into a plain struct, the three groups of files are loaded, and the resulting
 * checksums, avatar count and table names are copied into GlobalVar. Page requests take a separate
 * path that gathers the page settings afresh for each call.
 */
#include "server/players/served/served_files.h"

#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"
#include "server/players/served/client_files.h"

TMediaSettings MediaSettingsFromSetup() {
  using namespace Setting;
  TMediaSettings s;
  s.DataFolder = GlobalVar.DataFolder();
  // The loaders append folder names directly, so "/srv/data" must become "/srv/data/". An empty
  // folder stays empty, since adding a slash would turn it into the filesystem root.
  if (!s.DataFolder.empty() && s.DataFolder.back() != '/') s.DataFolder += '/';
  s.MobileIcon = MobileIcon.sValue();
  s.LoaderGraphic = LoaderGraphic.sValue();
  s.ChipGraphic = ChipGraphic.sValue();
  s.AvatarGraphic = AvatarGraphic.sValue();
  // The qualifier is required: AvatarCount is also a global function from media_files.h, and the
  // bare name would be ambiguous.
  s.AvatarCount = Setting::AvatarCount.sValue();
  s.BGLogoFile = BGLogoFile.sValue();
  s.CardGraphic[0] = CardGraphic1.sValue();
  s.CardGraphic[1] = CardGraphic2.sValue();
  s.CardGraphic[2] = CardGraphic3.sValue();
  s.CardGraphic[3] = CardGraphic4.sValue();
  s.TableGraphic = TableGraphic.sValue();
  s.TableGraphicFinal = TableGraphicFinal.sValue();
  return s;
}

TClientPageSettings ClientPageSettingsFromSetup() {
  using namespace Setting;
  TClientPageSettings s;
  s.SiteName = SiteName.sValue();
  s.SitePassword = SitePassword.sValue();
  s.ClientColorBackground = ClientColorBackground.sValue();
  s.ClientColorBackgroundText = ClientColorBackgroundText.sValue();
  s.WebTopSize = WebTopSize.sValue();
  s.WebLeftSize = WebLeftSize.sValue();
  s.WebRightSize = WebRightSize.sValue();
  s.WebBottomSize = WebBottomSize.sValue();
  s.WebTopHTML = WebTopHTML.sValue();
  s.WebLeftHTML = WebLeftHTML.sValue();
  s.WebRightHTML = WebRightHTML.sValue();
  s.WebBottomHTML = WebBottomHTML.sValue();
  s.WebHeadHTML = WebHeadHTML.sValue();
  s.WSPort = WSPort.sValue();
  s.WSSPort = WSSPort.sValue();
  s.ProxyWSS = ProxyWSS.bValue();
  s.RabbitHunt = RabbitHunt.bValue();
  s.SitAndGoTab = SitAndGoTab.sValue();
  s.TableBannerOffset = TableBannerOffset.sValue();
  s.FontFamily = FontFamily.sValue();
  s.FontSizeSmall = FontSizeSmall.sValue();
  s.FontSizeNormal = FontSizeNormal.sValue();
  s.FontSizeLarge = FontSizeLarge.sValue();
  s.ButtonRadius = ButtonRadius.sValue();
  s.ClientGradients = ClientGradients.sValue();
  s.WebMinWidth = WebMinWidth.sValue();
  s.WebMinHeight = WebMinHeight.sValue();
  s.ClientNetChips = ClientNetChips.sValue();
  s.LogoutLink = LogoutLink.sValue();
  // Position is the only link between a setting and its slot in PlayerSettings, so this order must
  // match the one the page builder uses: slot 0 is PSDecimalUSA, slot 19 PSPostFlopButton4.
  const TSysVar* ps[20] = {&PSDecimalUSA,      &PSLobbyChatTime,   &PSTableChatTime,   &PSChatBlockAsterisk,
                           &PSTimeFormat12,    &PSBringToFront,    &PSHandHelper,      &PSAutoMuck,
                           &PSCardDeck,        &PSDealFaceDown,    &PSMuteDealer,      &PSRules6Holdem,
                           &PSPreFlopButton1,  &PSPreFlopButton2,  &PSPreFlopButton3,  &PSPreFlopButton4,
                           &PSPostFlopButton1, &PSPostFlopButton2, &PSPostFlopButton3, &PSPostFlopButton4};
  for (int i = 0; i < 20; ++i) s.PlayerSettings[i] = ps[i]->sValue();
  return s;
}

void StartServedFiles() {
  const TMediaSettings media = MediaSettingsFromSetup();
  const TMediaErrorLog log = [](const std::string& line) { LogData.AddError(line); };
  LoadClientFiles();
  LoadImages(media, log);
  LoadSounds(media, log);
  // These getters report what the loads above published, so they must follow them. If a load
  // throws, GlobalVar keeps its earlier values.
  GlobalVar.SetImageCheckSum(ImageCheckSum());
  GlobalVar.SetAudioCheckSum(AudioCheckSum());
  GlobalVar.SetAvatarCount(AvatarCount());
  GlobalVar.SetTableID(TableID());
  GlobalVar.SetTableFinalID(TableFinalID());
}

// Only the file lists are released; the values copied into GlobalVar at start are left as they
// are.
void StopServedFiles() {
  FreeClientFiles();
  FreeImages();
  FreeSounds();
}

std::string BuildClientPage(const TClientPageRequest& Request) {
  return BuildClientPage(Request, ClientPageSettingsFromSetup());
}
