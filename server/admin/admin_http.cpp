// The admin console's HTTP side (see admin_http.h).
#include "server/admin/admin_http.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/net/http_date.h"
#include "platform/net/http_message.h"
#include "server/admin/admin_data.h"
#include "server/admin/admin_session.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/host_address.h"
#include "server/core/instance_settings.h"
#include "server/core/language_db.h"
#include "server/core/settings_table.h"
#include "server/core/system_db.h"
#include "server/core/version.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/front/connection_context.h"
#include "server/players/front/http_router.h"
#include "server/players/served/mem_file.h"
#include "server/players/stores/blacklist.h"
#include "server/players/stores/email_lists.h"
#include "server/players/stores/player_data_db.h"
#include "server/ring/ring_games_db.h"
#include "server/tournaments/tournaments_db.h"
#include "server/web/admin/admin_embedded.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace fs = std::filesystem;

namespace {

using TFileList = std::vector<std::shared_ptr<const TMemFile>>;

// Wraps the compiled-in files one by one, in the order given. The entries are shared pointers to
// const objects, so a response can keep its file while other threads serve the same one.
TFileList LoadList(std::span<const TEmbeddedFile> files) {
  TFileList list;
  for (const TEmbeddedFile& f : files) list.push_back(std::make_shared<const TMemFile>(f));
  return list;
}

// The static is filled by the first caller and C++ makes concurrent first callers wait, so later
// reads need no lock. FindAdminSource and AdminSourceSum both go through this one list.
const TFileList& Sources() {
  static const TFileList list = LoadList(AdminSourceFiles());
  return list;
}

const TFileList& Images() {
  static const TFileList list = [] {
    TFileList l = LoadList(AdminImageFiles());
    // Loader is a GIF; browsers show it all the same.
    TFileList png;
    // The loaded entries are const, so the content type is changed by making a second entry with
    // the same name and bytes but "image/png". Only this second list is kept.
    for (const auto& f : l) {
      TEmbeddedFile e{f->Name().c_str(), "image/png", f->Mem(), f->Mem() + f->Size()};
      png.push_back(std::make_shared<const TMemFile>(e));
    }
    return png;
  }();
  return list;
}

// Lengths are compared first, which spares lowering both names when they cannot match. The first
// match in list order wins, and a null result becomes a 404 in AdminCommandGet.
std::shared_ptr<const TMemFile> FindIn(const TFileList& list, const std::string& Name) {
  for (const auto& f : list)
    if (f->Name().size() == Name.size() && AsciiLower(f->Name()) == AsciiLower(Name)) return f;
  return nullptr;
}

std::string Hex8(uint32_t v) {
  // Eight digits and the closing zero byte fill the buffer exactly. Small values are padded, so
  // 0x1A2B gives "00001A2B".
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", v);
  return buf;
}

// One store's download lock: take (true) or release (false). A store the
// players' paths read (the write-behind ones) is never locked for a
// download: it is copied as it is now and the copy is sent.
struct TStoreLock {
  const char* File;
  std::function<void(bool)> Lock;
  std::function<std::string(const std::string&)> Snapshot = nullptr;  // "" or the error
};

// Each row's File is joined to the data folder and compared with the requested path. The rows hold
// functions, so a store is touched only when its lock or copy is asked for. Only the rows with a
// third entry can be copied, and a download of the others holds their lock.
const std::vector<TStoreLock>& StoreLocks() {
  static const std::vector<TStoreLock> locks = {
      // The write-behind stores: the file's lock alone, so balance changes
      // and notes keep queueing while a slow reader downloads.
      {"Accounts.db", [](bool l) { AccountsManager.LockDatabaseFile(l); },
       [](const std::string& to) { return AccountsManager.SnapshotFile(to); }},
      {"AdminData.db", [](bool l) { AdminData.LockDatabase(l); }},
      {"Blacklist.db", [](bool l) { LockBlacklistDB(l); }},
      {"EMailLists.db", [](bool l) { LockEMailListsDB(l); }},
      {"Language.db", [](bool l) { LanguageDB().LockDatabase(l); }},
      {"PlayerData.db", [](bool l) { PlayerData.LockDatabaseFile(l); },
       [](const std::string& to) { return PlayerData.SnapshotFile(to); }},
      {"RingGames.db", [](bool l) { LockRingGamesDB(l); }},
      {"System.db", [](bool l) { SystemDB.LockDatabase(l); }},
      {"Tournaments.db", [](bool l) { LockTournamentsDB(l); }},
  };
  return locks;
}

std::string CanonicalText(const fs::path& p) {
  std::error_code ec;
  // Resolves links and ".." for the part of the path that exists, so two spellings of one file
  // compare equal, and a file that does not exist yet still gets a path. A failure gives "", which
  // callers must test before comparing.
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? std::string() : c.string();
}

}  // namespace

std::shared_ptr<const TMemFile> FindAdminSource(const std::string& Name) { return FindIn(Sources(), Name); }
std::shared_ptr<const TMemFile> FindAdminImage(const std::string& Name) { return FindIn(Images(), Name); }

uint32_t AdminSourceSum() {
  static const uint32_t sum = [] {
    // Unsigned addition wraps without error, for example 0xFFFFFFFF + 2 gives 1. The sum is
    // computed once, as the sources do not change while the program runs.
    uint32_t s = 0;
    for (const auto& f : Sources()) s += f->Crc();
    return s;
  }();
  return sum;
}

std::string BuildAdminPage(bool Secure) {
  // Added to the addresses of the style sheet and scripts. A new program version or a changed
  // source gives a new address, so a browser does not go on using its cached copy.
  const std::string ver = "&amp;Ver=" + URLEncode(kDVVersion) + "&amp;Crc=" + Hex8(AdminSourceSum());
  // With ProxyWSS on, even a secure page gets the plain WSPort, while useSSL below still says
  // "Yes". WSSPort is used only when Secure is true and ProxyWSS is off.
  const std::string port = Secure && !Setting::ProxyWSS.bValue() ? Setting::WSSPort.sValue() : Setting::WSPort.sValue();
  const std::string script = "    <script src=\"AdminSource?Name=";
  const std::string lines[] = {
      "<!DOCTYPE html>",
      "<html style=\"width: 100%; height: 100%; overflow: hidden;\">",
      "  <head>",
      "    <title>Dorvik Admin</title>",
      "    <meta charset=\"UTF-8\">",
      "    <meta id=\"viewport\" name=\"viewport\" content=\"width=960\">",
      "    <meta name=\"apple-mobile-web-app-capable\" content=\"yes\">",
      "    <link rel=\"apple-touch-icon\" sizes=\"128x128\" href=\"AdminImage?Name=MobileIcon\">",
      "    <meta name=\"mobile-web-app-capable\" content=\"yes\">",
      "    <link rel=\"icon\" sizes=\"128x128\" href=\"AdminImage?Name=MobileIcon\">",
      "    <link rel=\"manifest\" href=\"AdminSource?Name=AManifest\">",
      "    <link href=\"AdminSource?Name=AdminMinCss" + ver + "\" rel=\"stylesheet\" type=\"text/css\" />",
      "    <style type=\"text/css\">",
      "      body { font: 0.9em Arial, sans-serif; height: 100%; margin: 0; padding: 0; overflow: hidden; }",
      "      .centerpanel { position: absolute; overflow: hidden; }",
      "      #client_div { top: 0px; left: 0px; right: 0px; bottom: 0px; background: #C9BBA1 "
      "url(\"AdminImage?Name=Loader\") no-repeat center; }",
      "      #client_div button, #client_div input, #client_div select { font-family: inherit; font-size: inherit; }",
      "      #client_div div, #client_div table, #client_div canvas { position: absolute; }",
      "    </style>",
      "    <script>",
      "      var params = {};",
      "      params.wsPort = " + port + ";",
      "      params.useSSL = \"" + JSEscape(Secure ? "Yes" : "No") + "\";",
      "    </script>",
      script + "AJQueryMinJs" + ver + "\" type=\"text/javascript\"></script>",
      script + "AdminMinJs" + ver + "\" type=\"text/javascript\"></script>",
      "  </head>",
      "  <body>",
      "    <div id=\"client_div\" class=\"centerpanel\"></div>",
      "    <script>if (\"WebSocket\" in window == false) alert(\"Error: this browser does not support "
      "WebSockets\");</script>",
      "    <script>$(window).on(\"load\", function(){$(\"#client_div\").load(\"AdminSource?Name=AdminHtm" + ver +
          "\", admin);});</script>",
      "  </body>",
      "</html>",
  };
  std::string page;
  for (const std::string& l : lines) page += l + "\r\n";
  return page;
}

bool AdminFindDownload(const std::string& Key, std::string& UserName, std::string& FileName) {
  bool found = false;
  // The loop over the sessions cannot be left early, so found turns the remaining calls into
  // no-ops and the first match stands. UserName and FileName are left alone when nothing matches.
  ForEachAdminSession([&](TAdminSession& s) {
    if (found) return;
    std::string d = s.Download();
    // Only the first "=" separates, so a file name may contain more of them: "K1=/data/a=b.db"
    // gives the key "K1" and the file "/data/a=b.db".
    size_t eq = d.find('=');
    if (d.empty() || eq == std::string::npos || d.substr(0, eq) != Key) return;
    UserName = s.UserName();
    FileName = d.substr(eq + 1);
    found = true;
  });
  return found;
}

TDownloadLock::TDownloadLock(const std::string& FileName) {
  const std::string folder = GlobalVar.DataFolder();
  if (folder.empty()) return;
  const std::string file = CanonicalText(FileName);
  // Without this test a path that could not be resolved would equal a store whose own path also
  // failed, as both would be "".
  if (file.empty()) return;
  for (const TStoreLock& s : StoreLocks()) {
    if (CanonicalText(fs::path(folder) / s.File) != file) continue;
    s.Lock(true);
    // Recorded only once the lock is taken. The destructor releases by this name, so an object
    // with an empty store_ releases nothing.
    store_ = s.File;
    return;
  }
}

TDownloadLock::~TDownloadLock() {
  for (const TStoreLock& s : StoreLocks())
    if (store_ == s.File) s.Lock(false);
}

TDownloadSnapshot::TDownloadSnapshot(const std::string& FileName) {
  const std::string folder = GlobalVar.DataFolder();
  const std::string file = folder.empty() ? std::string() : CanonicalText(FileName);
  if (file.empty()) return;
  for (const TStoreLock& s : StoreLocks()) {
    // Stores without a copy function are passed over, which leaves path_ empty and makes
    // AdminSendDownload take the lock.
    if (!s.Snapshot || CanonicalText(fs::path(folder) / s.File) != file) continue;
    // A private folder of the data folder, emptied at every start: a copy
    // left by a crash never lies in a temporary folder other users read.
    const fs::path dir = fs::path(folder) / kSnapshotFolder;
    // The folder stays after the first download, so EEXIST is the usual case and not a failure.
    // Mode 0700 keeps other accounts of the machine out.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    std::string name = (dir / "download_XXXXXX").string();
    // mkstemp replaces the six X in place, so name must be writable, and it creates the file under
    // a name not yet in use. Two downloads of one store therefore get separate copies. Only the
    // name is needed, so the descriptor is closed at once.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return;
    ::close(fd);
    if (std::string error = s.Snapshot(name); !error.empty()) {
      LogData.AddError(error);
      ::unlink(name.c_str());
      return;
    }
    // Set last, so that Path() never names a partial copy. From here the destructor deletes the
    // file.
    path_ = name;
    return;
  }
}

TDownloadSnapshot::~TDownloadSnapshot() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

void AdminSendDownload(const std::string& UserName, const std::string& FileName, THTTPResponse& Response) {
  Response.content_type = "application/octet-stream; charset=utf-8";
  // The response owns the copy through body_owner, so the file exists until the response lets go
  // of it. If Path() is empty, the original file is streamed instead and the owner is a
  // TDownloadLock, which does nothing for a file that is no store.
  if (auto copy = std::make_shared<TDownloadSnapshot>(FileName); !copy->Path().empty()) {
    Response.body_file = copy->Path();
    Response.body_owner = copy;
  } else {
    Response.body_file = FileName;
    Response.body_owner = std::make_shared<TDownloadLock>(FileName);
  }
  // Both handlers run after this function has returned, so they capture the names by value.
  // References would dangle.
  Response.on_file_error = [FileName](const std::string& reason) {
    LogData.AddError("Admin file download error (" + reason + ") - " + FileName);
  };
  Response.on_sent = [UserName, FileName](bool ok) {
    if (ok) LogData.AddEvent("Admin", UserName + " downloaded " + FileName);
  };
}

bool AdminCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response, bool LoopbackHost) {
  // Behind a proxy that ends the encryption, the connection arrives here as plain HTTP. ProxyWSS
  // therefore counts it as secure, except when the loopback host was used.
  const bool secure = Context.Kind == TListenerKind::lkHTTPS || (Setting::ProxyWSS.bValue() && !LoopbackHost);
  TStringList params;
  RequestParams(Request, params);
  Response.content_type = "text/html; charset=utf-8";
  std::string document = Request.document;
  for (char& c : document)
    if (c == '/') c = '\\';
  // Slashes are turned and case is dropped for the comparisons only, so "/AdminSource" is matched
  // as "\adminsource". The variable document keeps its case for the error text at the end.
  const std::string path = LowerCase(document);
  if (path == "\\" + LowerCase(Setting::AdminPath.sValue())) {
    Response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
    Response.SetHeader("Last-Modified", FormatHTTPDate(ProgramFileDate()));
    Response.body = BuildAdminPage(secure);
    return true;
  }
  if (path == "\\adminimage" || path == "\\adminsource") {
    auto file = path == "\\adminimage" ? FindAdminImage(params.Values("Name")) : FindAdminSource(params.Values("Name"));
    if (!file) {
      Response.status = 404;
      return true;
    }
    TAddresses addr = ClientAddresses(Context, Request);
    // Clearing on_sent has to come after this call, or a handler set during the call would stay in
    // place.
    SendMemoryFile(file, Request, Response, IPWithProxy(addr.IP, addr.Proxy));
    // The console's files are not logged one by one as the client's are.
    Response.on_sent = nullptr;
    return true;
  }
  if (path == "\\admindownload") {
    std::string key = params.Values("Key"), user, file;
    // An empty key is refused before the search, so AdminFindDownload is only asked about a key
    // that was really given.
    if (key.empty() || !AdminFindDownload(key, user, file)) {
      Response.status = 404;
      return true;
    }
    AdminSendDownload(user, file, Response);
    return true;
  }
  Response.status = 404;
  // The path comes from the request and the answer is sent as HTML, so it is escaped to show as
  // text. It appears with backslashes, as turned above.
  Response.body = "Invalid admin command: " + XMLEscape(document);
  return true;
}
