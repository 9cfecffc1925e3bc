// The manager's picture of the fifteen instance settings and the rules that
// guard them: labels and help texts, loading with defaults, the one writer,
// the administrator hash, the row display, each editor's rule, the admin
// console's address, and the ManagerSettings export file.
//
// Names and defaults come from shared/instance_keys.h, the table the server
// reads too. Values are written through at once to the registry store; the
// server sees them at its next start.
//
// Export file (UTF-8, with a byte-order mark, each line ended by CR LF):
//   line 1: {"FileType":"ManagerSettings","Version":"7.19"}
//   line 2: {"AdminHash":"...","AdminPath":"...",...}  the fifteen settings in
//           list order, each value through JSONEscape, no blanks.
//
// Everything here runs on the window thread; nothing is shared.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TPropRec {
 public:
  TPropRec(std::string AName, std::string APropName, std::string AValue, bool AisPW);

  std::string Name;      // the value's name in the store
  std::string PropName;  // the label shown
  std::string Value;     // the stored text
  bool isPW;             // shown masked when not empty
  std::string Help;
};

using TPropList = std::vector<TPropRec>;

// The settings' data folder, ending in '/', and the fifteen rows in list
// order. DataFolder is written with its default when missing or empty.
// Throws ERegistryError when the store cannot be written.
void LoadManagerSettings(TPropList& PropList, std::string& DataFolder);

// The only writer of instance settings. Throws ERegistryError on failure.
void WriteSetting(const std::string& Name, const std::string& Value);

// A stored administrator hash of Password with 4 fresh random salt bytes.
std::string MakeAdminHash(const std::string& Password);

// The Value column of a row. LocalAddresses: this machine's IPv4 addresses.
std::string DisplayValue(const TPropRec& Prop, const std::vector<std::string>& LocalAddresses);

// The editors' rules. Value is the entry and becomes the text to store;
// answers "" when accepted, else the refusal's message.
std::string CheckAdminPath(const std::string& Value);
std::string CheckAdminTimeout(std::string& Value);
std::string CheckPort(const std::string& Value);
// Whether Value is an integer in 1..65535 (the ports' rule).
bool ValidPort(const std::string& Value);

// The import's check of one value against the rule of the setting's editor
// (AdminTimeout, SSL and SSLRedirect are normalised as their editors do);
// "" when accepted.
std::string CheckImportedValue(const std::string& Name, std::string& Value);

// Whether HTTPPort, WSPort, HTTPSPort and WSSPort are four different ports
// (compared as numbers, so "80" and "080" are the same port).
bool PortsUnique(const TPropList& PropList);

// The value of a setting by name ("" when absent).
std::string PropValue(const TPropList& PropList, const std::string& Name);

// "http://localhost" + (":" + HTTPPort unless it is exactly "80") + "/" +
// AdminPath, percent-encoded.
std::string AdminConsoleAddress(const TPropList& PropList);

// The export file's bytes.
std::string ManagerSettingsFileText(const TPropList& PropList);

// Reads an import file's bytes: false when it is not a ManagerSettings file;
// else the name and value pairs of its second line, in file order.
bool ReadManagerSettingsFile(const std::string& Bytes, std::vector<std::pair<std::string, std::string>>& Pairs);
