// Special folders of the desktop shell, as both programs need them.
//
// The shared documents folder of all users is /var/lib for root (where a
// system service keeps its data) and ${XDG_DATA_HOME:-~/.local/share} for
// anyone else; the data folder's default is that + "/Quennel/Dorvik 7/".
#pragma once

#include <string>

// The shared documents folder, without a trailing '/'.
std::string CommonDocumentsFolder();

// CommonDocumentsFolder() + "/Quennel/Dorvik 7/".
std::string DefaultDataFolder();

// Full path of the running executable ("" when unknown).
std::string ProgramFilePath();
