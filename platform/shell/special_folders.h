// Special folders of the desktop shell, as both programs need them.
//
// The shared documents folder of all users is /var/lib for root (where a
// system service keeps its data) and ${XDG_DATA_HOME:-~/.local/share} for
// anyone else; the data folder's default is that + "/Quennel/Dorvik 7/".
#pragma once

#include <string>

// Shell special folders by identifier; the server's data folder lies under
// the common documents folder.
enum TSpecialFolder { sfCommonDocuments, sfUserHome, sfDesktop };

// The path of a special folder without a trailing '/'; "" when unknown.
std::string SpecialFolderPath(TSpecialFolder Folder);

// The shared documents folder, without a trailing '/'.
std::string CommonDocumentsFolder();

// CommonDocumentsFolder() + "/Quennel/Dorvik 7/".
std::string DefaultDataFolder();

// The desktop folder of the user whose home is Home: XDG_DESKTOP_DIR of the
// user's ~/.config/user-dirs.dirs (a localised name), else Home + "/Desktop".
std::string UserDesktopFolder(const std::string& Home);

// Full path of the running executable ("" when unknown).
std::string ProgramFilePath();
