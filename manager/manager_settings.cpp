/*
 * Builds the manager's settings rows from the registry store, checks values against each setting's
 * rule, and turns the rows into an export file and such a file back into pairs.
 * LoadManagerSettings joins the shared key table with the label table here by position, and the
 * functions that take a TPropList work on those rows. The checks return an empty string for
 * acceptance, and some rewrite the value into the form to be stored, so the caller must store the
 * value after the check. Reading an import file only splits it into pairs; CheckImportedValue and
 * PortsUnique are separate steps for the caller.
 */
#include "manager/manager_settings.h"

#include <arpa/inet.h>
#include <openssl/rand.h>

#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>

#include "platform/registry/registry.h"
#include "platform/shell/special_folders.h"
#include "shared/instance_keys.h"
#include "shared/json_text.h"
#include "shared/sha256.h"

namespace {

// One row per entry of kInstanceKeys, matched by index alone. A key inserted or moved there needs
// the same change here. A row too few still compiles and leaves null pointers, which
// LoadManagerSettings would then turn into strings.
struct TPropText {
  const char* Label;
  bool Masked;
  const char* Help;
};

// Labels, masking and help texts, in the order of kInstanceKeys.
const TPropText kPropTexts[kInstanceKeyCount] = {
    {"Administrator password", true,
     "Enter a password for user \"Administrator\" to log into the Admin Console. The password is stored as a hash "
     "and thus cannot be viewed again. A blank password disables the Administrator account."},
    {"Admin path", false,
     "This is the path that is appended to your site address to reach the Admin Console. The default value is "
     "\"admin\", so on this computer the Admin Console is reached at http://localhost/admin, and from elsewhere at "
     "your site's address followed by /admin."},
    {"Admin timeout", false,
     "Maximum minutes that an admin session can remain idle before getting disconnected. A value of 0 (the "
     "default) disables this feature."},
    {"Admin whitelist", false,
     "Specify a list of IP addresses and domains (one per line) that can access the admin console. Leave blank to "
     "allow all. Localhost IPs 127.0.0.1 and 0:0:0:0:0:0:0:1 are automatically whitelisted. You may include "
     "asterisks as octet/hextet wildcards in IPv4/IPv6 addresses (examples: 192.168.1.*, "
     "1234:1234:1234:1234:1234:1234:1234:*)."},
    {"HTTP port", false,
     "This is the access port for both the player client and the admin console. The default value is 80, which is "
     "the default port for http connections. If this computer also runs a web server, choose another port. A port "
     "other than 80 must be appended to your site address (for example http://localhost:8888 on this computer)."},
    {"WS port", false,
     "This is the websocket port that the player client and the admin console will use for two-way communication "
     "with the server module. The default value is 8080."},
    {"Enable SSL", false,
     "Select \"Yes\" if your site has a domain name and an SSL certificate for that domain name. This allows "
     "encrypted connections to your site when its address begins with https instead of http."},
    {"SSL key file", false,
     "This is the full path to the SSL key file that was used to create your SSL cert. Leave blank if SSL is not "
     "enabled."},
    {"SSL password", true,
     "This is the password to your SSL key file. Leave blank if the key file is not encrypted or if SSL is not "
     "enabled."},
    {"SSL cert file", false,
     "This is the full path to the SSL certification file for your site that was provided by Certificate Authority "
     "(CA). Leave blank if SSL is not enabled."},
    {"SSL root file", false,
     "This is full path to the root certificate file that belongs to the Certificate Authority (CA) that created "
     "your certificate. Leave blank if SSL is not enabled."},
    {"SSL redirect", false,
     "Select \"Yes\" to automatically redirect all http connection attempts on your HTTP port to the SSL-encrypted "
     "connection on your HTTPS port. This setting is ignored if SSL is not enabled or when the connection is made "
     "to your raw IP address instead of your domain name."},
    {"HTTPS port", false,
     "This is the access port for SSL-encrypted connections to your site (players and admins). The default value "
     "is 443 which is the default port for https connections. This setting is ignored if SSL is not enabled."},
    {"WSS port", false,
     "This is the websocket port that the player client and the admin console will use for two-way communication "
     "with the server module when SSL is enabled. The default value is 8443."},
    {"Local IP address", false,
     "This is a list of local IP addresses that the server will bind to. Typically you should use the default "
     "\"All\" value which automatically binds the server to all addresses it sees (which can change often when "
     "behind a router) plus localhost on 127.0.0.1."},
};

// Must begin with the text of kFileTag, or ReadManagerSettingsFile would refuse the manager's own
// exports.
constexpr const char* kFileHead = "{\"FileType\":\"ManagerSettings\",\"Version\":\"7.19\"}";
constexpr const char* kFileTag = "{\"FileType\":\"ManagerSettings\"";  // the 29 characters checked
constexpr const char* kBom = "\xEF\xBB\xBF";

// The integer a text stands for, -1 when it is not one.
long IntOrMinusOne(const std::string& text) {
  // The whole text must be the number: "12a" stops early, while " 80", "+80", an empty text and an
  // overflowing one fail outright. "-5" does parse and comes back as -5, so callers test for a
  // negative result, not just for -1.
  long v = -1;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return -1;
  return v;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values,
  // which bytes of UTF-8 text can be.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsPortName(const std::string& name) {
  return name == "HTTPPort" || name == "WSPort" || name == "HTTPSPort" || name == "WSSPort";
}

// True for an empty text as well, so the caller has to check the length itself.
bool IsHex(const std::string& s) { return s.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos; }

// Splits at ", ".
std::vector<std::string> SplitCommaBlank(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = text.find(", ", at);
    out.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return out;
    at = next + 2;
  }
}

// UTF-16 (by its byte-order mark) to UTF-8; BMP and surrogate pairs.
std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t i) {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // Starts at 2 to skip the byte-order mark. The bound makes sure both bytes of a unit exist, so
  // an odd last byte is dropped.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = static_cast<uint32_t>(unit(i));
    // A high surrogate is joined with the next unit only if that unit is complete and a low
    // surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2
    // then skips the low half.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t lo = static_cast<uint32_t>(unit(i + 2));
      if (lo >= 0xDC00 && lo < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      }
    }
    // The code point's size picks one to four bytes; each byte after the first carries six bits.
    // U+20AC takes the three-byte branch and becomes E2 82 AC.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

TPropRec::TPropRec(std::string AName, std::string APropName, std::string AValue, bool AisPW)
    : Name(std::move(AName)), PropName(std::move(APropName)), Value(std::move(AValue)), isPW(AisPW) {}

void LoadManagerSettings(TPropList& PropList, std::string& DataFolder) {
  TRegistry reg;
  DataFolder = reg.ReadString(kDVRegistryKey, kDataFolderValue, "");
  // A missing and an empty folder are treated alike, and the default is stored at once. If that
  // write throws, DataFolder is already changed but PropList still holds its old rows.
  if (DataFolder.empty()) {
    DataFolder = DefaultDataFolder();
    WriteSetting(kDataFolderValue, DataFolder);
  } else if (DataFolder.back() != '/') {
    // Added to the caller's copy only; the stored text stays as it was.
    DataFolder += '/';
  }
  PropList.clear();
  PropList.reserve(kInstanceKeyCount);
  for (size_t i = 0; i < kInstanceKeyCount; ++i) {
    const TInstanceKey& key = kInstanceKeys[i];
    // The key's default is passed along for a value the store lacks. It goes into the row only and
    // is not written back here.
    PropList.emplace_back(key.Name, kPropTexts[i].Label, reg.ReadString(kDVRegistryKey, key.Name, key.Default),
                          kPropTexts[i].Masked);
    PropList.back().Help = kPropTexts[i].Help;
  }
}

void WriteSetting(const std::string& Name, const std::string& Value) {
  TRegistry().WriteString(kDVRegistryKey, Name, Value);
}

std::string MakeAdminHash(const std::string& Password) {
  // Four bytes become the eight hex digits that CheckImportedValue expects before the dash.
  // Without random bytes it throws, so no hash is ever made with a predictable salt.
  unsigned char salt[4];
  if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("No random bytes for the password's salt");
  return PasswordHashWithSalt(Password, BytesToHex(salt, sizeof salt));
}

std::string DisplayValue(const TPropRec& Prop, const std::vector<std::string>& LocalAddresses) {
  // The mask has a fixed length, so it does not tell how long the value is. An empty value falls
  // through and shows as empty, which lets the user see that no password is set.
  if (Prop.isPW && !Prop.Value.empty()) return "**********";
  if (Prop.Name == "LocalIP" && Prop.Value == "All") {
    std::string s = "All (127.0.0.1";
    for (const auto& a : LocalAddresses) s += ", " + a;
    return s + ")";
  }
  return Prop.Value;
}

std::string CheckAdminPath(const std::string& Value) {
  // Blank means empty or made up of spaces, tabs and line ends only. The reserved names are
  // compared with the whole text in any letter case, so "AdminImage" is refused too.
  size_t b = Value.find_first_not_of(" \t\r\n");
  const std::string low = Lower(Value);
  if (b == std::string::npos || low == "adminimage" || low == "adminsource" || low == "admindownload")
    return "Admin path cannot be blank or a reserved string (adminimage, adminsource, admindownload)";
  return "";
}

std::string CheckAdminTimeout(std::string& Value) {
  long v = IntOrMinusOne(Value);
  if (v < 0 || v > 10000) return "Timeout must be a number from 0 to 10000";
  // Stores the plain decimal form, so "007" becomes "7". A refused value is left untouched.
  Value = std::to_string(v);
  return "";
}

bool ValidPort(const std::string& Value) {
  long v = IntOrMinusOne(Value);
  return v >= 1 && v <= 65535;
}

std::string CheckPort(const std::string& Value) {
  return ValidPort(Value) ? "" : "Port must be a number from 1 to 65535";
}

// Value is rewritten only for the timeout and the two Yes/No settings. A name that matches no
// branch is accepted as it is.
std::string CheckImportedValue(const std::string& Name, std::string& Value) {
  if (Name == "AdminHash") {
    // What its editor stores: nothing, or a salt-hash of 8 and 64 digits.
    bool ok = Value.empty() || (Value.size() == 73 && Value[8] == '-' && IsHex(Value.substr(0, 8)) &&
                                IsHex(Value.substr(9)));
    return ok ? "" : "invalid";
  }
  if (Name == "AdminPath") return CheckAdminPath(Value);
  if (Name == "AdminTimeout") return CheckAdminTimeout(Value);
  if (IsPortName(Name)) return CheckPort(Value);
  if (Name == "SSL" || Name == "SSLRedirect") {
    // Stored as its editor stores it.
    const std::string low = Lower(Value);
    if (low != "yes" && low != "no") return "invalid";
    // Any letter case is accepted but one spelling is stored: "YES" becomes "Yes". Code that
    // compares with exactly "Yes" depends on this.
    Value = low == "yes" ? "Yes" : "No";
    return "";
  }
  if (Name == "LocalIP") {
    // "All" is valid only on its own; in a list with addresses it is refused. An empty value is
    // refused too, since it splits into one empty piece that is no IPv4 address.
    if (Value == "All") return "";
    for (const auto& a : SplitCommaBlank(Value)) {
      in_addr addr{};
      if (a == "All" || inet_pton(AF_INET, a.c_str(), &addr) != 1) return "invalid";
    }
    return "";
  }
  return "";  // free texts: the whitelist, the SSL paths and password
}

bool PortsUnique(const TPropList& PropList) {
  // Counts each port under a key whose first character keeps numbers and texts apart. "80" and
  // "080" both become "#80" and clash, while "abc" becomes "$abc". Two empty ports share the key
  // "$" and so count as equal.
  std::map<std::string, int> seen;
  for (const auto& p : PropList) {
    if (!IsPortName(p.Name)) continue;
    long v = IntOrMinusOne(p.Value);
    // Texts that are not numbers are told apart as texts.
    std::string key = v >= 0 ? "#" + std::to_string(v) : "$" + p.Value;
    if (++seen[key] > 1) return false;
  }
  return true;
}

std::string PropValue(const TPropList& PropList, const std::string& Name) {
  for (const auto& p : PropList)
    if (p.Name == Name) return p.Value;
  return "";
}

std::string AdminConsoleAddress(const TPropList& PropList) {
  std::string port = PropValue(PropList, "HTTPPort");
  std::string url = "http://localhost";
  if (port != "80") url += ":" + port;
  // The path percent-encoded: a blank or '#' in AdminPath would cut the address.
  static const char* hex = "0123456789ABCDEF";
  url += "/";
  // Works byte by byte, so a non-ASCII letter becomes several escapes. A blank (0x20) becomes
  // "%20" from its high and low four bits. The slash is kept so that a path of several parts stays
  // one. Unsigned char keeps both isalnum and the table index in range.
  for (unsigned char c : PropValue(PropList, "AdminPath")) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
      url += static_cast<char>(c);
    else
      url += {'%', hex[c >> 4], hex[c & 15]};
  }
  return url;
}

std::string ManagerSettingsFileText(const TPropList& PropList) {
  std::string text = kBom;
  text += kFileHead;
  text += "\r\n{";
  bool first = true;
  // Writes the stored values, not the masked text of DisplayValue, so that an import gets back the
  // real settings. Only the separators are added here; the quotes have to come from
  // AppendJSONEscape.
  for (const auto& p : PropList) {
    if (!first) text += ',';
    first = false;
    AppendJSONEscape(text, p.Name);
    text += ':';
    AppendJSONEscape(text, p.Value);
  }
  text += "}\r\n";
  return text;
}

// Pairs is left as it was when the answer is false. The values are returned unchecked.
bool ReadManagerSettingsFile(const std::string& Bytes, std::vector<std::pair<std::string, std::string>>& Pairs) {
  std::string text;
  if (Bytes.compare(0, 3, kBom) == 0)
    text = Bytes.substr(3);
  else if (Bytes.size() >= 2 && Bytes[0] == '\xFF' && Bytes[1] == '\xFE')
    text = Utf16ToUtf8(Bytes, false);
  else if (Bytes.size() >= 2 && Bytes[0] == '\xFE' && Bytes[1] == '\xFF')
    text = Utf16ToUtf8(Bytes, true);
  else
    text = Bytes;  // the system's code page is UTF-8
  std::vector<std::string> lines;
  size_t at = 0;
  // Empty lines are kept, because the header and the settings are found by position. A line end at
  // the very end of the text adds no further line.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Only the start of the first line is compared, so the version does not matter and files of
  // other versions are read as well. Lines after the second are ignored.
  if (lines.size() < 2 || lines[0].compare(0, 29, kFileTag) != 0) return false;
  Pairs.clear();
  TStringList members = JSONToList(lines[1], false);
  for (size_t i = 0; i < members.Count(); ++i) Pairs.emplace_back(members.Names(i), members.ValueFromIndex(i));
  return true;
}
