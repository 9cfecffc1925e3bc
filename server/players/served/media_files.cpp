// Loading and publishing the served images and sounds (see media_files.h).
//
// Order of the image list before sorting: the 28 fixed images, then the site
// images Logo, MobileIcon, Loader, Cards1..4, Chips, Avatars (each its CRC
// added to the checksum), then the felt (its CRC not added: its name carries
// it). The sound list holds the six .ogg files, then the six .mp3 files.
#include "server/players/served/media_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <shared_mutex>

#include "shared/text_case.h"

namespace {

// What a LoadImages run publishes. FreeImages drops only the list; the sum, avatar count and table
// names keep their last values. The count starts at 64, the figure that goes with the built-in
// avatar picture.
struct TImageState {
  std::shared_ptr<const TMemFileList> List;
  uint32_t CheckSum = 0;
  int Avatars = 64;
  std::string TableID, TableFinalID;
};

struct TSoundState {
  std::shared_ptr<const TMemFileList> List;
  uint32_t CheckSum = 0;
};

std::shared_mutex& ImageFilesLock() {
  static std::shared_mutex lock;
  return lock;
}
TImageState& Images() {  // guarded by ImageFilesLock
  static TImageState s;
  return s;
}
std::shared_mutex& SoundsLock() {
  static std::shared_mutex lock;
  return lock;
}
TSoundState& Sounds() {  // guarded by SoundsLock
  static TSoundState s;
  return s;
}

// Changes only a to z, whatever the locale: ChatStats becomes CHATSTATS, the form in which
// built-in images are requested.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// An absolute path is used as it stands. Otherwise the parts are simply joined, so DataFolder must
// end with a slash: "/data/" and "a.png" give "/data/Graphics/a.png".
std::string ResolveGraphic(const TMediaSettings& s, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return s.DataFolder + "Graphics/" + path;
}

void Report(const TMediaErrorLog& log, const std::string& text) {
  if (log) log(text);
}

// The custom file when it exists, reads and passes `check`; else nullptr with
// a line to the log.
std::shared_ptr<const TMemFile> LoadCustom(const std::string& path, const std::string& name, std::string_view mime,
                                           const TMediaErrorLog& log,
                                           const std::function<bool(const TMemFile&, std::string&)>& check) {
  if (!FileExists(path)) {
    Report(log, "Custom file for " + name + " not found, built-in file used: " + path);
    return nullptr;
  }
  std::shared_ptr<const TMemFile> f;
  // A read failure becomes a log line and nullptr, so a bad custom file does not stop the whole
  // load; the caller takes the built-in file.
  try {
    f = std::make_shared<const TMemFile>(path, true, mime);
  } catch (const std::exception& e) {
    Report(log, "Custom file for " + name + " cannot be read, built-in file used: " + path + " (" + e.what() + ")");
    return nullptr;
  }
  // The check fills this with words that continue the log sentence, such as "has the wrong size
  // (800x128)".
  std::string why;
  if (check && !check(*f, why)) {
    Report(log, "Custom file for " + name + " " + why + ", built-in file used: " + path);
    return nullptr;
  }
  return f;
}

// Wraps a size rule in a check that first requires an image with positive dimensions, so sizeOk
// may divide by the height. An empty sizeOk accepts any size. It is captured by value, so the
// returned function does not depend on the argument's lifetime.
std::function<bool(const TMemFile&, std::string&)> ImageCheck(const std::function<bool(int, int)>& sizeOk) {
  return [sizeOk](const TMemFile& f, std::string& why) {
    int w = 0, h = 0;
    if (!ImageDimensions(f.Bytes(), w, h) || w <= 0 || h <= 0) {
      why = "is not a PNG, GIF or JPEG image";
      return false;
    }
    if (sizeOk && !sizeOk(w, h)) {
      why = "has the wrong size (" + std::to_string(w) + "x" + std::to_string(h) + ")";
      return false;
    }
    return true;
  };
}

}  // namespace

// ---- TMemFileList -------------------------------------------------------------

void TMemFileList::Add(std::string Name, std::shared_ptr<const TMemFile> File) {
  FItems.emplace_back(std::move(Name), std::move(File));
}

// Stable, so names that differ only in case keep the order they were added in. Sort before
// publishing: readers use the list without a lock.
void TMemFileList::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
}

// A linear search, so it also works on the unsorted client list; among equal names the first entry
// wins.
std::shared_ptr<const TMemFile> TMemFileList::Find(std::string_view Name) const {
  for (const auto& [n, f] : FItems)
    if (SameText(n, Name)) return f;
  return nullptr;
}

std::string Hex8(uint32_t Value) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", Value);
  return buf;
}

// ---- loaders --------------------------------------------------------------------

bool AddImage(TMemFileList& List, uint32_t& Sum, const TMediaSettings& Settings, const std::string& Path,
              const std::string& Name, std::string_view Mime, const TMediaErrorLog& ErrorLog,
              const std::function<bool(int, int)>& CustomOk) {
  std::shared_ptr<const TMemFile> f;
  if (!Path.empty()) f = LoadCustom(ResolveGraphic(Settings, Path), Name, {}, ErrorLog, ImageCheck(CustomOk));
  // Noted before the built-in file fills the gap; LoadImages chooses the avatar count by this
  // answer.
  const bool custom = f != nullptr;
  if (!custom) f = std::make_shared<const TMemFile>(UpperAscii(Name), false, Mime);
  Sum += f->Crc();
  List.Add(Name, std::move(f));
  return custom;
}

void AddSound(TMemFileList& List, uint32_t& Sum, const std::string& Folder, const std::string& FileName,
              const std::string& ResName, std::string_view Mime, const TMediaErrorLog& ErrorLog) {
  std::shared_ptr<const TMemFile> f;
  const std::string path = Folder + FileName;
  // Tested here first so that a missing sound is passed over silently, where LoadCustom would log
  // it. A file that exists but fails the check is still reported.
  if (!Folder.empty() && FileExists(path)) {
    const bool ogg = Mime == "audio/ogg";
    f = LoadCustom(path, FileName, Mime, ErrorLog, [ogg](const TMemFile& m, std::string& why) {
      std::string_view b = m.Bytes();
      // An MP3 starts with an ID3 tag or a frame header, whose first eleven bits are set: FF FB
      // passes, since FB masked with E0 gives E0. A file that is too short fails the comparison;
      // substr from 0 does not throw.
      bool ok = ogg ? b.substr(0, 4) == "OggS"
                    : (b.substr(0, 3) == "ID3" ||
                       (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
                        (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0));
      if (!ok) why = ogg ? "is not an OGG file" : "is not an MP3 file";
      return ok;
    });
  }
  if (!f) f = std::make_shared<const TMemFile>(ResName, false, Mime);
  Sum += f->Crc();
  List.Add(FileName, std::move(f));
}

// Builds the list and sum with no lock held, so readers keep the previous list meanwhile.
// Publishing comes last, so an exception on the way leaves the previous state in place.
void LoadImages(const TMediaSettings& Settings, const TMediaErrorLog& ErrorLog) {
  auto list = std::make_shared<TMemFileList>();
  uint32_t sum = 0;
  static const char* const kFixed[] = {
      "Block", "ChatStats", "Checked", "Chop",   "Close",  "CloseHover", "Grad16H", "Grad32H",      "Grad16",
      "Grad20", "Grad25",   "Grad30",  "Grad35", "Grad40", "Max",        "MaxHover", "Min",         "MinHover",
      "DVLogo", "Rabbit",   "RadioChecked", "Resize", "RunTwice", "Seat", "SeatEmpty", "TableIcons", "TotalPlate",
      "Unchecked"};
  for (const char* name : kFixed) {
    auto f = std::make_shared<const TMemFile>(UpperAscii(name), false, "image/png");
    sum += f->Crc();
    list->Add(name, std::move(f));
  }
  AddImage(*list, sum, Settings, Settings.BGLogoFile, "Logo", "image/png", ErrorLog);
  AddImage(*list, sum, Settings, Settings.MobileIcon, "MobileIcon", "image/png", ErrorLog);
  AddImage(*list, sum, Settings, Settings.LoaderGraphic, "Loader", "image/gif", ErrorLog);
  // A custom card picture must be exactly 53 * 92 = 4876 pixels wide and 128 high. Each of the
  // four is judged alone, so one may fall back while the others stay custom.
  for (int i = 0; i < 4; ++i)
    AddImage(*list, sum, Settings, Settings.CardGraphic[i], "Cards" + std::to_string(i + 1), "image/png", ErrorLog,
             [](int w, int h) { return w == 53 * 92 && h == 128; });
  // The width must be a multiple of 20: 400 passes, 410 does not.
  AddImage(*list, sum, Settings, Settings.ChipGraphic, "Chips", "image/png", ErrorLog,
           [](int w, int h) { return w % 20 == 0 && h > 0; });
  int count = 1;
  try {
    // stoi needs only leading digits, so "12x" gives 12. Text with no number, or one out of range,
    // throws and gives 1; max lifts zero and negative values to 1.
    count = std::max(1, std::stoi(Settings.AvatarCount));
  } catch (const std::exception&) {
    count = 1;
  }
  // The picture must hold at least count square cells in a row. 480x48 holds 10: a count of 8 is
  // accepted and published as 8, while 12 leads to the built-in picture and 64.
  int avatars = AddImage(*list, sum, Settings, Settings.AvatarGraphic, "Avatars", "image/png", ErrorLog,
                         [count](int w, int h) { return h > 0 && w % h == 0 && w / h >= count; })
                    ? count
                    : 64;

  // The felt: its name carries its CRC, so its CRC stays out of the sum.
  auto felt = [&](const std::string& path, const char* what) -> std::string {
    std::shared_ptr<const TMemFile> f;
    if (!path.empty()) f = LoadCustom(ResolveGraphic(Settings, path), what, {}, ErrorLog, ImageCheck({}));
    if (!f) f = std::make_shared<const TMemFile>("DVTABLE", false, "image/jpeg");
    std::string name = "Table" + Hex8(f->Crc());
    // A final-table picture with the same CRC gets the same name, and the entry already in the
    // list serves both.
    if (!list->Find(name)) list->Add(name, std::move(f));
    return name;
  };
  std::string tableId = felt(Settings.TableGraphic, "Table");
  std::string finalId = Settings.TableGraphicFinal.empty() ? tableId : felt(Settings.TableGraphicFinal, "FinalTable");
  list->Sort();

  std::unique_lock lock(ImageFilesLock());
  TImageState& s = Images();
  s.List = std::move(list);
  s.CheckSum = sum;
  s.Avatars = avatars;
  s.TableID = std::move(tableId);
  s.TableFinalID = std::move(finalId);
}

void FreeImages() {
  std::shared_ptr<const TMemFileList> old;
  {
    std::unique_lock lock(ImageFilesLock());
    old = std::move(Images().List);
    Images().List.reset();
  }
  // `old` goes here, outside the lock; a file still being sent lives on in its request.
}

void LoadSounds(const TMediaSettings& Settings, const TMediaErrorLog& ErrorLog) {
  auto list = std::make_shared<TMemFileList>();
  uint32_t sum = 0;
  // An empty folder makes AddSound skip custom files instead of looking in a relative Audio
  // folder.
  const std::string folder = Settings.DataFolder.empty() ? std::string() : Settings.DataFolder + "Audio/";
  static const char* const kNames[] = {"beep", "bet", "card", "check", "login", "pot"};
  for (const char* ext : {"ogg", "mp3"}) {
    for (const char* n : kNames) {
      std::string res = n;
      // Forms the built-in name: "beep" gives BeepOgg and BeepMp3, listed as beep.ogg and
      // beep.mp3. Subtracting 32 requires a name that starts with a lower-case letter.
      res[0] = static_cast<char>(res[0] - 32);
      res += ext[0] == 'o' ? "Ogg" : "Mp3";
      AddSound(*list, sum, folder, std::string(n) + "." + ext, res, ext[0] == 'o' ? "audio/ogg" : "audio/mpeg",
               ErrorLog);
    }
  }
  list->Sort();
  std::unique_lock lock(SoundsLock());
  Sounds().List = std::move(list);
  Sounds().CheckSum = sum;
}

void FreeSounds() {
  // Outlives the lock, which is declared after it, so the sounds are released with the lock
  // already open.
  std::shared_ptr<const TMemFileList> old;
  std::unique_lock lock(SoundsLock());
  old = std::move(Sounds().List);
  Sounds().List.reset();
}

// ---- readers ----------------------------------------------------------------------

std::shared_ptr<const TMemFileList> ImageFiles() {
  // The lock covers only the copying of the pointer; the copy keeps the list alive through a later
  // load or free.
  std::shared_lock lock(ImageFilesLock());
  return Images().List;
}

std::shared_ptr<const TMemFileList> AudioFiles() {
  std::shared_lock lock(SoundsLock());
  return Sounds().List;
}

std::shared_ptr<const TMemFile> FindImage(std::string_view Name) {
  auto list = ImageFiles();
  return list ? list->Find(Name) : nullptr;
}

std::shared_ptr<const TMemFile> FindSound(std::string_view Name) {
  auto list = AudioFiles();
  return list ? list->Find(Name) : nullptr;
}

uint32_t ImageCheckSum() {
  std::shared_lock lock(ImageFilesLock());
  return Images().CheckSum;
}

uint32_t AudioCheckSum() {
  std::shared_lock lock(SoundsLock());
  return Sounds().CheckSum;
}

int AvatarCount() {
  std::shared_lock lock(ImageFilesLock());
  return Images().Avatars;
}

std::string TableID() {
  // Copied while the lock is held, since a load may replace the string. It is empty until the
  // first load.
  std::shared_lock lock(ImageFilesLock());
  return Images().TableID;
}

std::string TableFinalID() {
  std::shared_lock lock(ImageFilesLock());
  return Images().TableFinalID;
}
