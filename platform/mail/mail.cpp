/*
 * Checks one message, turns it into header and body text, and has libcurl deliver that text over
 * SMTP. SmtpSend drives it all: it parses the address lists and checks subject, host and port
 * first, so bad input ends in an error text before a connection exists. Only then does it build
 * the envelope and call BuildMailText, which parses the lists again and relies on those checks.
 * The encoders below it work on whole strings and share no state; libcurl pulls the finished text
 * piece by piece through ReadUpload.
 */
#include "platform/mail/mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>

namespace {

// Runs libcurl's process-wide set-up once, before the first handle is made. Threads that arrive
// together wait in call_once until it has finished.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Bytes of 0x80 and above fail whether char is signed (they are negative) or unsigned (they exceed
// 0x7E). A tab fails too; an empty text passes.
bool PlainAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// local@domain with no blank, control character, bracket, comma or quote.
bool ValidAddress(const std::string& a) {
  size_t at = a.find('@');
  // Exactly one "@" with text on both sides: "@x.org", "a@" and "a@@x.org" are all refused.
  if (at == std::string::npos || at == 0 || at + 1 == a.size() || a.find('@', at + 1) != std::string::npos)
    return false;
  // The loop variable must be unsigned: as signed chars, UTF-8 bytes would be negative and fall
  // under the <= 0x20 test.
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == '"' || c == '(' || c == ')')
      return false;
  return true;
}

std::string HeaderAddress(const TMailAddress& a) {
  if (a.Name.empty()) return "<" + a.Address + ">";
  if (PlainAscii(a.Name)) {
    std::string q = "\"";
    for (char c : a.Name) {
      // Escapes what would end or alter the quoted name: Q "q" becomes "Q \"q\"". ParseAddressList
      // undoes the same escapes.
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\" <" + a.Address + ">";
  }
  return EncodeHeaderWord(a.Name) + " <" + a.Address + ">";
}

std::string HeaderList(const std::vector<TMailAddress>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    // The blank after CR LF marks a continuation line; without it the next address would be read
    // as a new header.
    if (i) out += ",\r\n ";
    out += HeaderAddress(list[i]);
  }
  return out;
}

// Packs three bytes into 24 bits and emits them as four 6-bit indexes. A tail of one or two bytes
// is padded: "M" (0x4D) gives indexes 19 and 16, so "TQ==".
std::string Base64(std::string_view bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The uint8_t casts stop bytes above 0x7F from being sign-extended and flooding the higher
    // bits.
    uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) | uint8_t(bytes[i + 2]);
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += abc[(v >> 6) & 63];
    out += abc[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += abc[v >> 18];
    out += abc[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string DateHeader() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_gmtoff is in seconds east of UTC. The sign is taken off before hours and minutes are split,
  // as both parts would otherwise come out negative: -12600 becomes -210 minutes, then "-" with
  // 210, printed as "-0330".
  long off = tm.tm_gmtoff / 60;
  char sign = off < 0 ? '-' : '+';
  off = off < 0 ? -off : off;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[tm.tm_wday], tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, off / 60, off % 60);
  return buf;
}

// Joins 64 random bits and the time in seconds, followed by the sender's domain. The longest
// result needs 38 bytes with its terminator, so it fits buf.
std::string MessageID(const std::string& from) {
  std::random_device rd;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%08x.%lld", rd(), rd(), static_cast<long long>(std::time(nullptr)));
  size_t at = from.find('@');
  return std::string("<") + buf + "@" + (at == std::string::npos ? "localhost" : from.substr(at + 1)) + ">";
}

// Read position in a text that the struct only points to; the text must outlive the transfer.
struct Upload {
  const std::string* text;
  size_t pos = 0;
};

// libcurl's read callback: copies the next piece and moves pos on. Because len is capped by what
// remains, pos never passes the end, and the 0 returned there tells libcurl the upload is
// complete.
size_t ReadUpload(char* buffer, size_t size, size_t n, void* user) {
  auto* u = static_cast<Upload*>(user);
  size_t len = std::min(size * n, u->text->size() - u->pos);
  std::memcpy(buffer, u->text->data() + u->pos, len);
  u->pos += len;
  return len;
}

struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// Works in two passes: cut the text into raw items, then take each item apart. The first bad item
// ends the parse, and Out then still holds the addresses before it.
std::string ParseAddressList(const std::string& Text, std::vector<TMailAddress>& Out) {
  Out.clear();
  if (HasLineBreak(Text)) return "Line break in e-mail address";
  // Split at commas outside double quotes and angle brackets.
  std::vector<std::string> items;
  std::string cur;
  bool quoted = false, angle = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    // Copies an escaped pair whole, so \" inside a name does not end the quoting. The backslash
    // stays until the name is unquoted below.
    if (quoted && c == '\\' && i + 1 < Text.size()) {
      cur += c;
      cur += Text[++i];
      continue;
    }
    if (c == '"' && !angle) quoted = !quoted;
    else if (c == '<' && !quoted) angle = true;
    else if (c == '>' && !quoted) angle = false;
    if (c == ',' && !quoted && !angle) {
      items.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  items.push_back(cur);
  for (const std::string& raw : items) {
    std::string item = TrimBlanks(raw);
    // Stray commas are harmless, and an empty text succeeds with no addresses; SmtpSend checks for
    // missing recipients itself.
    if (item.empty()) continue;
    TMailAddress a;
    // Searches from the end, since a quoted name may contain "<" as well.
    size_t lt = item.rfind('<');
    if (lt != std::string::npos) {
      size_t gt = item.find('>', lt);
      if (gt == std::string::npos || TrimBlanks(std::string_view(item).substr(gt + 1)) != "")
        return "Invalid e-mail address: " + item;
      a.Address = TrimBlanks(std::string_view(item).substr(lt + 1, gt - lt - 1));
      std::string name = TrimBlanks(std::string_view(item).substr(0, lt));
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string plain;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
          // Drops the backslash and keeps the character after it. The bound leaves the closing
          // quote out of reach.
          if (name[i] == '\\' && i + 2 < name.size()) ++i;
          plain += name[i];
        }
        name = plain;
      }
      a.Name = name;
    } else {
      a.Address = item;
    }
    if (!ValidAddress(a.Address)) return "Invalid e-mail address: " + item;
    Out.push_back(std::move(a));
  }
  return {};
}

std::string EncodeHeaderWord(const std::string& Text) {
  // Text containing "=?" is encoded even when it is ASCII, as a mail reader could take it for an
  // encoded word. Long text is encoded because only that path folds lines.
  if (PlainAscii(Text) && Text.find("=?") == std::string::npos && Text.size() <= 900) return Text;
  // 45 bytes make 60 base64 characters: "=?UTF-8?B?" + 60 + "?=" is 72.
  constexpr size_t kChunk = 45;
  std::string out;
  size_t i = 0;
  while (i < Text.size()) {
    // With one ASCII letter followed by three-byte characters, the cut at 45 lands inside the
    // character starting at 43, so end backs up to 43. Stopping at i + 1 guarantees progress even
    // on a run of stray continuation bytes.
    size_t end = std::min(Text.size(), i + kChunk);
    // Never cut a UTF-8 character: back up over continuation bytes.
    while (end < Text.size() && end > i + 1 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80) --end;
    // Decoders ignore the blank space between neighbouring encoded words, so this fold adds
    // nothing to the text.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(std::string_view(Text).substr(i, end - i)) + "?=";
    i = end;
  }
  return out;
}

std::string QuotedPrintable(const std::string& Text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(Text.size() + Text.size() / 8);
  size_t lineStart = 0;
  // Runs one step past the last byte so that a final line without a line break is encoded as well.
  for (size_t i = 0; i <= Text.size(); ++i) {
    bool eol = i == Text.size() || Text[i] == '\r' || Text[i] == '\n';
    if (!eol) continue;
    std::string_view line(Text.data() + lineStart, i - lineStart);
    size_t col = 0;
    for (size_t k = 0; k < line.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(line[k]);
      bool last = k + 1 == line.size();
      std::string token;
      // A blank ending a line is written as =20 or =09, because mail transport may strip trailing
      // blanks.
      if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
        token = std::string(1, static_cast<char>(c));
      } else {
        token = {'=', hex[c >> 4], hex[c & 15]};
      }
      // Keep room for the soft break "=" within 76 characters.
      if (col + token.size() > 75) {
        // Tokens move to the next line whole: at col 73 a three-character "=C3" would reach 76, so
        // the break comes first.
        out += "=\r\n";
        col = 0;
      }
      out += token;
      col += token.size();
    }
    // Leaves before a line break is added that the text did not have, and before Text[i] is read
    // past the end.
    if (i == Text.size()) break;
    out += "\r\n";
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    lineStart = i + 1;
  }
  return out;
}

// The parse results are ignored because the caller has checked the lists. Bcc is not read here at
// all, which keeps it out of the headers.
std::string BuildMailText(const TMailMessage& Message, const std::string& date, const std::string& messageID) {
  std::vector<TMailAddress> from, to, cc;
  ParseAddressList(Message.From, from);
  ParseAddressList(Message.To, to);
  ParseAddressList(Message.Cc, cc);
  std::string t;
  t += "From: " + HeaderList(from) + "\r\n";
  if (!to.empty()) t += "To: " + HeaderList(to) + "\r\n";
  if (!cc.empty()) t += "Cc: " + HeaderList(cc) + "\r\n";
  t += "Subject: " + EncodeHeaderWord(Message.Subject) + "\r\n";
  t += "Date: " + date + "\r\n";
  t += "Message-ID: " + messageID + "\r\n";
  t += "MIME-Version: 1.0\r\n";
  t += "Content-Type: text/plain; charset=UTF-8\r\n";
  t += "Content-Transfer-Encoding: quoted-printable\r\n";
  t += "\r\n";
  t += QuotedPrintable(Message.Body);
  return t;
}

std::string SmtpSend(const TMailServer& Server, const TMailMessage& Message) {
  std::vector<TMailAddress> from, to, cc, bcc;
  if (HasLineBreak(Message.Subject)) return "Line break in e-mail subject";
  if (std::string e = ParseAddressList(Message.From, from); !e.empty()) return e;
  // Exactly one sender is needed: from[0] supplies both the envelope sender and the Message-ID
  // domain.
  if (from.size() != 1) return "Invalid sender address: " + Message.From;
  if (std::string e = ParseAddressList(Message.To, to); !e.empty()) return e;
  if (std::string e = ParseAddressList(Message.Cc, cc); !e.empty()) return e;
  if (std::string e = ParseAddressList(Message.Bcc, bcc); !e.empty()) return e;
  if (to.empty() && cc.empty() && bcc.empty()) return "No recipients";
  // These characters would change how the URL built below is split into user, host and path.
  if (Server.Host.empty() || HasLineBreak(Server.Host) || Server.Host.find_first_of(" /?#@") != std::string::npos)
    return "Invalid SMTP host: " + Server.Host;
  if (Server.Port <= 0 || Server.Port > 65535) return "Invalid SMTP port: " + std::to_string(Server.Port);

  GlobalInit();
  std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) return "Cannot start the SMTP client";
  CURL* c = curl.get();

  // An IPv6 address needs brackets so its colons are not taken for the port separator: "::1" gives
  // "[::1]:25".
  std::string host = Server.Host.find(':') != std::string::npos ? "[" + Server.Host + "]" : Server.Host;
  std::string url = std::string(Server.ImplicitTLS ? "smtps://" : "smtp://") + host + ":" + std::to_string(Server.Port);
  std::string mailFrom = "<" + from[0].Address + ">";
  curl_slist* rcpt = nullptr;
  for (const auto* list : {&to, &cc, &bcc})
    for (const TMailAddress& a : *list) rcpt = curl_slist_append(rcpt, ("<" + a.Address + ">").c_str());
  // libcurl does not copy this list, so the owner keeps it alive until the transfer is over.
  std::unique_ptr<curl_slist, CurlFree> rcptOwner(rcpt);

  std::string text = BuildMailText(Message, DateHeader(), MessageID(from[0].Address));
  Upload upload{&text};
  char errbuf[CURL_ERROR_SIZE] = {0};
  // Rounds milliseconds up to whole seconds: 1500 gives 2. The minimum is 1, since 0 would switch
  // off the low-speed limit.
  long responseSeconds = std::max(1L, (Server.ReadTimeoutMs + 999) / 1000);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // Keeps libcurl from using signals for time-outs, which matters when several threads send.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, Server.ConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, responseSeconds);
  // Together with the next option, aborts a transfer that stays below one byte per second for
  // responseSeconds.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, responseSeconds);
  if (!Server.ImplicitTLS) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
  if (!Server.CAFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, Server.CAFile.c_str());
  if (!Server.UserName.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, Server.UserName.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, Server.Password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) return {};
  // The buffer holds the more specific message when libcurl filled it; otherwise the general text
  // for the code is used.
  std::string error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
  // An empty answer means success, so a failure must always return some text.
  return error.empty() ? "Mail not sent" : error;
}
