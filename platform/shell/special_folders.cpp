#include "platform/shell/special_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <filesystem>

std::string CommonDocumentsFolder() {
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

std::string SpecialFolderPath(TSpecialFolder Folder) {
  const char* home = std::getenv("HOME");
  switch (Folder) {
    case sfCommonDocuments:
      return CommonDocumentsFolder();
    case sfUserHome:
      return home != nullptr ? home : "";
    case sfDesktop:
      if (const char* d = std::getenv("XDG_DESKTOP_DIR"); d != nullptr && *d != '\0') return d;
      return home != nullptr ? std::string(home) + "/Desktop" : "";
  }
  return "";
}
