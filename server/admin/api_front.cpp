/*
 * Takes a request through a fixed chain of gates and hands it to the handler found in the command
 * table; the handler then logs and answers through APILogCommand or APIDone. The first gate that
 * fails answers through Refuse, which pairs the log line with the error reply, and no later gate
 * runs. The order matters: the failed-login guard comes before the password, so a blocked address
 * gets no more guesses, and the command look-up comes after it, so only a caller with the password
 * learns which names are served.
 */
#include "server/admin/api_front.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "server/admin/api_commands.h"
#include "server/admin/api_reply.h"
#include "server/core/event_log.h"
#include "server/core/host_address.h"
#include "server/core/ip_match.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/players/front/login_guard.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

std::atomic<int> wrongPasswordWaitMs{1000};

// Whether the client address matches an entry of the whitelist: entries are
// lines, and ", " also separates them (a bare "," does not).
bool Whitelisted(const std::string& IP, const std::string& List) {
  // "a, b" becomes two entries, while "a,b" stays one entry and is matched whole.
  std::string text;
  text.reserve(List.size());
  for (size_t i = 0; i < List.size(); ++i) {
    if (List[i] == ',' && i + 1 < List.size() && List[i + 1] == ' ') {
      text += '\n';
      ++i;
    } else {
      text += List[i];
    }
  }
  TStringList entries(text);
  for (const std::string& e : entries)
    if (!e.empty() && MatchIP(IP, e)) return true;
  return false;
}

void Refuse(const std::string& IPText, const std::string& Reason, bool JSON, const std::string& Text,
            std::string& Reply) {
  LogData.AddError("Failed API attempt from " + IPText + " (" + Reason + ")");
  APIErrorReply(JSON, Text, Reply);
}

}  // namespace

void SetAPIWrongPasswordWait(int Ms) { wrongPasswordWaitMs.store(Ms); }

bool APIPasswordOK(const std::string& Password) {
  // Read once, so the empty test and the comparison judge the same value even if the setting
  // changes in between.
  const std::string hash = Setting::APIHash.sValue();
  if (hash.empty()) return false;
  return PasswordMatches(hash, Password);
}

bool ProcessAPI(const TStringList& Params, const std::string& IP, const std::string& ProxyIP, std::string& Reply) {
  const std::string ipText = IPWithProxy(IP, ProxyIP);
  const std::string command = Params.Values("Command");
  const bool json = AsciiLower(Params.ValueOf("JSON")) == "yes";

  if (!Setting::EnableAPI.bValue()) {
    Refuse(ipText, "API not enabled", json, "API access is not enabled", Reply);
    return true;
  }
  // Behind ProxyIPHeader the client names its own address: the socket's
  // address (the proxy) is judged as well, by the guard and the whitelist.
  if (InvalidLogins.IsBlocked(IP, ProxyIP)) {
    // The password is not looked at here: a blocked client is refused even with the right one.
    Refuse(ipText, "bad password max", json, "Bad password max exceeded", Reply);
    return true;
  }
  // Every loopback form passes: Linux shows local IPv6 callers as "::1".
  const std::string whitelist = Setting::APIWhitelist.sValue();
  // Both addresses must pass: a listed client behind an unlisted proxy is refused, with the
  // proxy's address in the text. An empty ProxyIP is skipped, and an empty whitelist admits
  // everyone.
  for (const std::string* address : {&IP, &ProxyIP}) {
    if (address->empty() || whitelist.empty() || IsLoopbackIP(*address) || Whitelisted(*address, whitelist)) continue;
    Refuse(ipText, "not in whitelist", json, "Your IP (" + *address + ") is not whitelisted for API access", Reply);
    return true;
  }
  if (!Params.HasName("Command")) {
    Refuse(ipText, "no command", json, "Command parameter missing", Reply);
    return true;
  }
  if (!Params.HasName("Password")) {
    Refuse(ipText, "no password", json, "Password parameter missing", Reply);
    return true;
  }
  if (!APIPasswordOK(Params.Values("Password"))) {
    // Counted before the wait below, so parallel requests from the same client meet the raised
    // count while this one sleeps.
    InvalidLogins.AddIP(IP, ProxyIP);
    Refuse(ipText, "incorrect password", json, "Password is incorrect", Reply);
    // Every wrong guess costs the caller a second; only this request's
    // thread waits, holding nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(wrongPasswordWaitMs.load()));
    return true;
  }
  TAPIHandler handler = FindAPICommand(command);
  if (handler == nullptr) {
    Refuse(ipText, "invalid command: " + command, json, "Invalid Command: " + command, Reply);
    return true;
  }
  handler(Params, ipText, json, Reply);
  return true;
}

void APILogCommand(const TStringList& Params, const std::string& IPText) {
  const std::string log = Trim(Params.ValueOf("Log"));
  // Both conditions are needed: with LogAPIExempt off, Log=no is logged like any other text, as "
  // (no)".
  if (Setting::LogAPIExempt.bValue() && AsciiLower(log) == "no") return;
  std::string line = Params.Values("Command") + " from " + IPText;
  if (!log.empty()) line += " (" + log + ")";
  LogData.AddEvent("API", line);
}

void APIDone(const TStringList& Params, const std::string& IPText, TAPIFields& Fields, std::string& Reply) {
  APILogCommand(Params, IPText);
  APIOkReply(Fields, Reply);
}
