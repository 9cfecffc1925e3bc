// The served images and sounds: the built-in files (or custom files named by
// the settings) loaded into memory when the game server starts and freed when
// it stops, with the CRC sums that make the browser's request URLs unique per
// content.
//
// Thread safety: every function is safe from any thread. Each list is built
// whole, then published as a std::shared_ptr<const TMemFileList> under its
// lock (ImageFilesLock for the images, a lock of its own for the sounds);
// readers copy the pointer under the read side and let go at once, so a
// stop freeing the lists never waits for, nor frees bytes under, a running
// download. The checksums and table names are published together with their
// list under the same lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/players/served/mem_file.h"

// Name -> file, looked up without regard to case; first of equal names wins.
class TMemFileList {
 public:
  void Add(std::string Name, std::shared_ptr<const TMemFile> File);
  // Orders by name without regard to case (stable).
  void Sort();
  std::shared_ptr<const TMemFile> Find(std::string_view Name) const;
  size_t Count() const { return FItems.size(); }
  const std::string& Names(size_t i) const { return FItems[i].first; }
  const std::shared_ptr<const TMemFile>& Files(size_t i) const { return FItems[i].second; }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const TMemFile>>> FItems;
};

// What the loaders read from the settings: paths of custom files (empty:
// built-in). A relative path is taken inside DataFolder + "Graphics/".
struct TMediaSettings {
  std::string DataFolder;  // ends with "/"
  std::string MobileIcon, LoaderGraphic, ChipGraphic, AvatarGraphic, BGLogoFile;
  std::string CardGraphic[4];
  std::string AvatarCount;  // text of the setting
  std::string TableGraphic, TableGraphicFinal;
};

// Where a loader reports a custom file it could not use (error log).
using TMediaErrorLog = std::function<void(const std::string&)>;

// Builds and publishes the image list: the 28 fixed images, the site images
// (custom or built-in), the table felt under "Table" + its CRC; sets the image
// checksum, the avatar count and TableID / TableFinalID. A custom file that is
// missing, unreadable, not an image or of the wrong sprite size is replaced by
// the built-in one with a line to ErrorLog. Throws when a built-in file is
// missing (a broken build).
void LoadImages(const TMediaSettings& Settings, const TMediaErrorLog& ErrorLog = {});
void FreeImages();
// Builds and publishes the twelve sounds: a file of the same name in
// DataFolder + "Audio/" replaces the built-in one.
void LoadSounds(const TMediaSettings& Settings, const TMediaErrorLog& ErrorLog = {});
void FreeSounds();

// The published lists; nullptr while the game server is stopped.
std::shared_ptr<const TMemFileList> ImageFiles();
std::shared_ptr<const TMemFileList> AudioFiles();
// A file by served name (without case); nullptr when absent or not loaded.
std::shared_ptr<const TMemFile> FindImage(std::string_view Name);
std::shared_ptr<const TMemFile> FindSound(std::string_view Name);

// Wrapping sum of the CRCs of every image but the felt / of the twelve sounds.
uint32_t ImageCheckSum();
uint32_t AudioCheckSum();
// Avatars in the avatar image: 64 built-in, else the AvatarCount setting (>= 1).
int AvatarCount();
// "Table" + the felt's CRC in eight upper-case hexadecimal digits; the final
// table's name is the same unless a custom final-table graphic is set.
std::string TableID();
std::string TableFinalID();

// Eight upper-case hexadecimal digits.
std::string Hex8(uint32_t Value);

// Loader pieces, exposed for tests. AddImage adds Name to List from the custom
// file Path when it is usable, else from the built-in file Name (upper case),
// adds the CRC to Sum and answers whether the custom file was used.
// CustomOk, when given, checks the custom file's width and height.
bool AddImage(TMemFileList& List, uint32_t& Sum, const TMediaSettings& Settings, const std::string& Path,
              const std::string& Name, std::string_view Mime, const TMediaErrorLog& ErrorLog,
              const std::function<bool(int, int)>& CustomOk = {});
void AddSound(TMemFileList& List, uint32_t& Sum, const std::string& Folder, const std::string& FileName,
              const std::string& ResName, std::string_view Mime, const TMediaErrorLog& ErrorLog);
