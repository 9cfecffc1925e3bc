#include "server/players/served/avatar_file.h"

#include <filesystem>

#include "server/players/served/web_root_file.h"
#include "shared/text_case.h"

bool IsAvatarImageName(const std::string& Name) {
  static const char* const kExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".ico", ".avif"};
  size_t dot = Name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = Name.substr(dot);
  for (const char* e : kExtensions)
    if (SameText(ext, e)) return true;
  return false;
}

std::string AvatarFilePath(const std::string& DataFolder, const std::string& Name) {
  std::string name = Trim(Name);
  if (DataFolder.empty() || name.empty() || !IsAvatarImageName(name)) return "";
  // The same confinement as the WebRoot files: no dot segments, and the
  // canonical path must stay inside the folder.
  std::string folder = (std::filesystem::path(DataFolder) / "Graphics").string();
  return WebRootFile(folder, name);
}
