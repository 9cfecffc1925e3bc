// The file browser's purposes: each Type names the command that follows the
// browser's OK. File is the shown path + the chosen name exactly as the
// server sent them (the server's paths carry their own separator). ctx holds
// what the opener remembered: tables, accounts, names, replace, blinds,
// payout, key (the setting being edited). Returns the command object to
// send, {Property: file} for a property editor's file, or null (browse only).
function browseFollowUp(type, path, name, overwrite, ctx) {
  var c = ctx || {};
  var file = String(path) + String(name);
  var ow = overwrite ? "Yes" : "No";
  var lang = /^Language(Import|Export)([0-5])$/.exec(type);
  if (lang) {
    return lang[1] === "Import" ? { Command: "LanguageImport", File: file, Language: toInt(lang[2]) }
      : { Command: "LanguageExport", File: file, Language: toInt(lang[2]), Overwrite: ow };
  }
  switch (type) {
    case "AccountsExport": case "AccountsExportNotes":
      return { Command: type, File: file, Accounts: arr(c.accounts), Overwrite: ow };
    case "AccountsExportEmails":
      return { Command: type, File: file, Accounts: arr(c.accounts), Names: c.names ? "Yes" : "No", Overwrite: ow };
    case "AccountsImport": case "BlindsImport": case "PayoutImport":
      return { Command: type, File: file };
    case "AccountsImportNotes":
      return { Command: type, File: file, Replace: c.replace ? "Yes" : "No" };
    case "BlindsExport": return { Command: type, File: file, Blinds: String(c.blinds || ""), Overwrite: ow };
    case "PayoutExport": return { Command: type, File: file, Payout: String(c.payout || ""), Overwrite: ow };
    case "RingImport": return { Command: "RingGamesImport", File: file };
    case "RingExport": return { Command: "RingGamesExport", File: file, Tables: arr(c.tables), Overwrite: ow };
    case "TourneyImport": return { Command: "TournamentsImport", File: file };
    case "TourneyExport": return { Command: "TournamentsExport", File: file, Tables: arr(c.tables), Overwrite: ow };
    case "TourneyLoadRegs": return { Command: "TournamentsAction", Action: "LoadRegs", File: file };
    case "TourneySaveRegs":
      return { Command: "TournamentsAction", Action: "SaveRegs", File: file, Tables: arr(c.tables), Overwrite: ow };
    case "Property": return { Property: file };
    case "File": case "Folder": case "Graphic": case "Lookup":
      return { Command: "SystemEdit", Key: String(c.key || ""), Value: file };
    default: return null; // "DataFolder": browse and download only
  }
}

// The writing Types offer "Allow overwrite".
function browseMayOverwrite(type) { return /Export|Save/.test(String(type)); }
