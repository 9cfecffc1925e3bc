// HTTP connect event, request event and the player-side router.
#include "server/players/front/http_router.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/net/connection.h"
#include "platform/net/http_date.h"
#include "platform/net/http_message.h"
#include "platform/net/mime_types.h"
#include "platform/threads/threads.h"
#include "server/core/admin_side.h"
#include "server/core/escape_text.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/host_address.h"
#include "server/core/language_table.h"
#include "server/core/language_slots.h"
#include "server/core/settings_table.h"
#include "server/core/time_text.h"
#include "server/core/version.h"
#include "server/core/xml_text.h"
#include "server/players/front/front_deadlines.h"
#include "server/players/served/avatar_file.h"
#include "server/players/front/connection_context.h"
#include "server/players/accounts/account_data.h"
#include "server/players/served/client_files.h"
#include "server/players/served/client_page.h"
#include "server/players/served/media_files.h"
#include "server/players/served/mem_file.h"
#include "server/players/served/served_files.h"
#include "server/players/served/web_root_file.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFirstLineWaitMs = 30000;
constexpr int kTLSHandshakeMs = 10000;

using Clock = std::chrono::steady_clock;

bool IsAdminPath(const std::string& path) {
  return path == "\\" + LowerCase(Setting::AdminPath.sValue()) || path.rfind("\\admin", 0) == 0;
}

void NotFound(THTTPResponse& Response, const std::string& text) {
  Response.status = 404;
  Response.body = text;
}

void InvalidCommand(THTTPResponse& Response, const std::string& path) {
  NotFound(Response, "Invalid command: " + XMLEscape(path));
}

// Straight from the broken-down local time: the system clock's nanosecond
// count would overflow for a date after 2262, and a request may name any year.
std::string LocalSecondText(std::time_t t) {
  using namespace std::chrono;
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "";
  local_days day{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
  return DateTimeText(19, day + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec});
}

void ServedLine(const std::string& category, const std::string& name, const std::string& addr,
                Clock::time_point start) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  LogData.AddEvent(category, name + " served to " + addr + " in " + MsToSecondsText(ms) + " seconds");
}

}  // namespace

bool NotModified(const THTTPRequest& Request, const std::string& fileDate19, THTTPResponse& Response) {
  auto since = ParseHTTPDate(Request.Header("If-Modified-Since"));
  if (!since || LocalSecondText(*since) != fileDate19) return false;
  Response.status = 304;
  Response.no_body = true;
  Response.content_type.clear();
  return true;
}

TAddresses ClientAddresses(const TConnContext& Context, const THTTPRequest& Request) {
  TAddresses a{Context.Connection.PeerAddress(), ""};
  std::string header = Trim(Setting::ProxyIPHeader.sValue());
  if (!header.empty()) {
    std::string value = Trim(Request.Header(header));
    if (!value.empty()) {
      a.Proxy = a.IP;
      a.IP = value;
    }
  }
  return a;
}

void SendMemoryFile(const std::shared_ptr<const TMemFile>& File, const THTTPRequest& Request,
                    THTTPResponse& Response, const std::string& addr) {
  if (NotModified(Request, LocalSecondText(File->Date()), Response)) return;
  auto start = Clock::now();
  Response.content_type = File->Mime() + "; charset=utf-8";
  Response.SetHeader("Last-Modified", FormatHTTPDate(File->Date()));
  Response.body_view = File->Bytes();
  Response.body_owner = File;
  std::string name = File->Name(), source = File->Source();
  Response.on_sent = [name, source, addr, start](bool ok) {
    if (ok) ServedLine(source, name, addr, start);
  };
}

namespace {

void SendFolderFile(const std::string& path, const THTTPRequest& Request, THTTPResponse& Response,
                    const std::string& addr) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    Response.status = 404;
    return;
  }
  if (NotModified(Request, LocalSecondText(st.st_mtime), Response)) return;
  auto start = Clock::now();
  Response.content_type = MimeTypeForFile(path) + "; charset=utf-8";
  Response.SetHeader("Last-Modified", FormatHTTPDate(st.st_mtime));
  Response.body_file = path;
  std::string name = fs::path(path).filename().string();
  Response.on_sent = [name, addr, start](bool ok) {
    if (ok) ServedLine("File", name, addr, start);
  };
  // A failure of the file itself (not of the connection) is logged; the
  // connection ends either way.
  Response.on_file_error = [name, addr](const std::string& reason) {
    LogData.AddError("Error sending file to " + addr + ": " + name + " (" + reason + ")");
  };
}

int LanguageParam(const TStringList& Params) {
  int32_t lang = 0;
  std::string text = Params.Values("Language");
  try {
    size_t used = 0;
    long v = std::stol(text, &used);
    lang = used == text.size() ? static_cast<int32_t>(v) : 0;
  } catch (...) {
    lang = 0;
  }
  return LanguageEnabled(lang) ? lang : 0;
}

void RootPage(TConnContext& Context, const TStringList& Params, bool Secure, THTTPResponse& Response) {
  int lang = LanguageParam(Params);
  std::string sitePassword = Setting::SitePassword.sValue();
  if (!sitePassword.empty() && Params.Values("SitePassword") != sitePassword) {
    if (!Params.Values("SitePassword").empty())
      Response.body = LangText(lkSitePWIncorrect, lang);
    else
      Response.body = SitePasswordPage(lang);
    ConnectData.TickHTTP(&Context);
    return;
  }
  TClientPageRequest p;
  p.LoginName = Params.Values("LoginName");
  p.LoginPassword = Params.Values("LoginPassword");
  p.SessionKey = Params.Values("SessionKey");
  p.Secure = Secure;
  p.Language = lang;
  p.GUIMode = Params.Values("GUIMode");
  p.TableDelimiter = Params.Values("TableDelimiter");
  p.TablePassword = Params.Values("TablePassword");
  p.TableType = Params.Values("TableType");
  p.TableName = Params.Values("TableName");
  Response.body = BuildClientPage(p, ClientPageSettingsFromSetup());
  Response.SetHeader("Cache-Control", "no-cache, no-store, must-revalidate");
  Response.SetHeader("Last-Modified", FormatHTTPDate(ProgramFileDate()));
  ConnectData.TickHTTP(&Context);
}

}  // namespace

std::string RouterPath(const std::string& Document) {
  std::string p = Document;
  for (auto& c : p)
    if (c == '/') c = '\\';
  return LowerCase(p);
}

void RequestParams(const THTTPRequest& Request, TStringList& Params) {
  std::string text = Request.query;
  std::string type = AsciiLower(Request.Header("Content-Type"));
  if (!Request.body.empty() && type.rfind("application/x-www-form-urlencoded", 0) == 0) {
    if (!text.empty()) text += "&";
    text += Request.body;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    std::string part = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (!part.empty()) Params.Add(URLDecode(part));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
}

std::string RedirectHost(const std::string& Host) {
  std::string h = Trim(Host);
  size_t colon = h.rfind(':');
  if (colon != std::string::npos) {
    std::string port = h.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return "";
    h.resize(colon);
  }
  if (h.empty() || h.size() > 253) return "";
  for (char c : h) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return "";
  }
  if (h.front() == '.' || h.front() == '-' || h.find("..") != std::string::npos) return "";
  return h;
}

std::string SitePasswordPage(int Lang) {
  std::string siteName = Setting::SiteName.sValue();
  TStringList page;
  page.Add("<!DOCTYPE html>");
  page.Add("<html>");
  page.Add("  <head>");
  page.Add("    <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
  page.Add("    <title>" + XMLEscape(siteName) + "</title>");
  page.Add("  </head>");
  page.Add("  <body>");
  page.Add(std::string("    <form method=\"") + (Setting::SitePasswordPOST.bValue() ? "post" : "get") + "\">");
  page.Add("      <h3>" + LangText(lkSitePWWelcome, Lang, {siteName}) + "</h3>");
  page.Add("      <p>" + LangText(lkSitePWMessage, Lang) + "</p>");
  page.Add("      " + LangText(lkSitePWPrompt, Lang) + "<br>");
  page.Add("      <input type=\"text\" size=\"30\" name=\"SitePassword\" autofocus>");
  page.Add("      <input type=\"submit\" value=\"" + LangText(lkSitePWButton, Lang) + "\">");
  page.Add("      <input type=\"hidden\" name=\"Language\" value=\"" + std::to_string(Lang) + "\">");
  page.Add("    </form>");
  page.Add("  </body>");
  page.Add("</html>");
  return page.Text();
}

void PlayerCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response, bool Loopback) {
  if (!GlobalVar.Running()) {
    Response.status = 503;
    return;
  }
  bool secure = Context.Kind == TListenerKind::lkHTTPS || (Setting::ProxyWSS.bValue() && !Loopback);
  TAddresses addr = ClientAddresses(Context, Request);
  std::string addrText = IPWithProxy(addr.IP, addr.Proxy);
  TStringList params;
  RequestParams(Request, params);
  Response.content_type = "text/html; charset=utf-8";
  std::string path = RouterPath(Request.document);

  if (path == "\\") {
    RootPage(Context, params, secure, Response);
    return;
  }
  if (path == "\\" + LowerCase(Setting::APIPath.sValue())) {
    auto admin = AdminSide();
    std::string reply;
    bool served = false;
    try {
      served = admin && admin->ProcessAPI(params, addr.IP, addr.Proxy, reply);
    } catch (const std::exception& e) {
      served = true;
      LogData.AddError("ProcessAPI (" + params.Values("Command") + ") error: " + e.what());
      LogData.AddError(std::string("ProcessAPI stack trace ") + kDVVersion + ": " + CallStackLine());
      reply.clear();
    }
    if (!served) {
      InvalidCommand(Response, path);
      return;
    }
    Response.content_type = "text/plain; charset=utf-8";
    Response.body = std::move(reply);
    ConnectData.TickHTTP(&Context);
    return;
  }
  if (path == "\\avatar") {
    // The account's own picture, an image file of the Graphics folder.
    std::string player = params.Values("Player");
    std::string file;
    if (auto account = AccountList.GetKeyObject<TAccountData>(player))
      file = AvatarFilePath(GlobalVar.DataFolder(), account->AvatarFile());
    else
      LogData.AddError("Custom avatar error: account not found for " + player);
    if (file.empty()) {
      Response.status = 404;
      return;
    }
    SendFolderFile(file, Request, Response, addrText);
    ConnectData.TickHTTP(&Context);
    return;
  }
  if (path == "\\image" || path == "\\sound" || path == "\\source") {
    std::string name = params.Values("Name");
    std::shared_ptr<const TMemFile> file;
    if (path == "\\image") file = FindImage(name);
    else if (path == "\\sound") file = FindSound(name);
    else file = FindClientFile(name);
    if (!file) {
      Response.status = 404;
      return;
    }
    SendMemoryFile(file, Request, Response, addrText);
    ConnectData.TickHTTP(&Context);
    return;
  }
  std::string webRoot = GlobalVar.DataFolder();
  if (!webRoot.empty()) webRoot = (fs::path(webRoot) / "WebRoot").string();
  std::string file = WebRootFile(webRoot, path);
  if (file.empty()) {
    InvalidCommand(Response, path);
    return;
  }
  SendFolderFile(file, Request, Response, addrText);
  ConnectData.TickHTTP(&Context);
}

std::string HTTPRefusalAnswer(int Reason) {
  std::string text = LangText(Reason == 1 ? lkConnectHTTPMax : lkConnectHTTPMaxIP, DefaultLanguage());
  return "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\n\r\n<html><body><h1>" + text +
         "</h1></body></html>\r\n";
}

namespace HTTPServerEvents {

bool OnConnect(TConnContext& Context) {
  TNetConnection& conn = Context.Connection;
  const std::string peer = conn.PeerAddress();
  NameThread("HTTP (" + peer + ")");
  if (conn.WantsTLS() && !conn.StartTLS(kTLSHandshakeMs)) {
    conn.Close();
    return false;
  }
  // Wait for the request line without consuming it.
  auto deadline = Clock::now() + std::chrono::milliseconds(kFirstLineWaitMs);
  for (;;) {
    std::string_view buf = conn.Buffered();
    if (buf.find('\n') != std::string_view::npos || buf.size() > 64 * 1024) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || conn.Fill(static_cast<int>(left)) < 0) break;
  }
  // A connection for the admin paths counts like any other: before a login
  // it is anybody's, and it holds a thread.
  int r = ConnectData.AddHTTP(&Context, peer);
  if (r == 0) return true;
  conn.Write(HTTPRefusalAnswer(r));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  conn.Close();
  conn.DiscardInput();
  return false;
}

void OnCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response) {
  std::string host = Request.Header("Host");
  if (Setting::SSL.bValue() && Setting::SSLRedirect.bValue() && IsDomainHost(host) &&
      Context.Kind != TListenerKind::lkHTTPS) {
    std::string h = RedirectHost(host);
    if (h.empty()) {
      Response.status = 400;
      return;
    }
    int port = Setting::HTTPSPort.iValue();
    std::string location = "https://" + h + (port == 443 ? "" : ":" + std::to_string(port)) +
                           PercentEncodePath(Request.document);
    if (!Request.query.empty()) location += "?" + Request.query;
    Response.status = 302;
    Response.SetHeader("Location", location);
    return;
  }
  bool loopback = IsLoopbackHost(host);
  std::string path = RouterPath(Request.document);
  if (IsAdminPath(path)) {
    auto admin = AdminSide();
    if (!admin || !admin->AdminCommandGet(Context, Request, Response, loopback)) {
      Response.content_type = "text/html; charset=utf-8";
      NotFound(Response, "Invalid admin command: " + XMLEscape(path));
    }
    return;
  }
  PlayerCommandGet(Context, Request, Response, loopback);
}

}  // namespace HTTPServerEvents

TBodyBudget& BodyBudget() {
  static TBodyBudget budget(kBodyBudgetBytes);
  return budget;
}

size_t RequestBodyLimit(const THTTPRequest& Head) {
  const std::string path = RouterPath(Head.document);
  if (IsAdminPath(path) || path == "\\" + LowerCase(Setting::APIPath.sValue())) return kAdminBodyBytes;
  if (path == "\\") return kPlayerFormBytes;  // the site-password form
  return 0;  // images, sounds, sources, avatars, web-root files: no body
}

void RunHTTPConnection(TConnContext& Context) {
  TNetConnection& conn = Context.Connection;
  try {
    if (!HTTPServerEvents::OnConnect(Context)) {
      Context.Data.reset();
      return;
    }
    THTTPLimits limits;
    limits.body_limit_for = RequestBodyLimit;
    limits.budget = &BodyBudget();
    limits.request_timeout_ms = FrontDeadlines().httpRequestMs;
    for (;;) {
      THTTPRequest request;
      THTTPRead r = ReadHTTPRequest(conn, request, limits);
      if (r == THTTPRead::TooLarge || r == THTTPRead::Bad || r == THTTPRead::Busy) {
        THTTPResponse bad;
        bad.status = r == THTTPRead::TooLarge ? 413 : r == THTTPRead::Busy ? 503 : 400;
        WriteHTTPResponse(conn, bad, false);
        break;
      }
      if (r != THTTPRead::Ok) break;
      THTTPResponse response;
      try {
        HTTPServerEvents::OnCommandGet(Context, request, response);
      } catch (const std::exception& e) {
        LogData.AddError(std::string("HTTP request error: ") + e.what());
        response = THTTPResponse{};
        response.status = 500;
      }
      bool keep = Setting::KeepAlive.bValue() && request.keep_alive;
      response.keep_alive_header = request.version < 11;
      std::string fileError;
      bool ok = WriteHTTPResponse(conn, response, keep, request.method == "HEAD", &fileError);
      if (!fileError.empty() && response.on_file_error) response.on_file_error(fileError);
      if (response.on_sent) response.on_sent(ok);
      if (!ok || !keep) break;
    }
  } catch (...) {
  }
  Context.Data.reset();
}
