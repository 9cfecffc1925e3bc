/*
 * Works out folder paths from the effective user id, the environment and the desktop's user-dirs
 * file. The environment is read anew on each call, so a changed variable shows in the next result.
 */
#include "platform/shell/special_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <filesystem>

std::string CommonDocumentsFolder() {
  // This test comes first, so root gets /var/lib even with XDG_DATA_HOME set.
  if (::geteuid() == 0) return "/var/lib";
  if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && *x != '\0') return x;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share";
}

std::string DefaultDataFolder() { return CommonDocumentsFolder() + "/Quennel/Dorvik 7/"; }

std::string ProgramFilePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string UserDesktopFolder(const std::string& Home) {
  // Lines of the form XDG_DESKTOP_DIR="$HOME/Schreibtisch".
  std::ifstream in(Home + "/.config/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string head = "XDG_DESKTOP_DIR=\"";
    // The size test keeps the head's own quote from passing as the closing one.
    if (line.rfind(head, 0) != 0 || line.size() < head.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(head.size(), line.size() - head.size() - 1);
    // The 5 is the length of "$HOME": with Home "/home/u", "$HOME/Schreibtisch" becomes
    // "/home/u/Schreibtisch".
    if (value.rfind("$HOME", 0) == 0) value = Home + value.substr(5);
    // An empty, relative or bare "/" value is passed over and the search goes on.
    if (!value.empty() && value[0] == '/' && value != "/") return value;
  }
  return Home + "/Desktop";
}

std::string SpecialFolderPath(TSpecialFolder Folder) {
  const char* home = std::getenv("HOME");
  switch (Folder) {
    case sfCommonDocuments:
      return CommonDocumentsFolder();
    case sfUserHome:
      return home != nullptr ? home : "";
    case sfDesktop:
      if (const char* d = std::getenv("XDG_DESKTOP_DIR"); d != nullptr && *d != '\0') return d;
      return home != nullptr ? UserDesktopFolder(home) : "";
  }
  return "";
}
