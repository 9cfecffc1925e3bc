// The Help menu, About and Version Check.

function helpMenuShow() { dialogOpen("SystemHelp", { title: "Help" }); }

var helpActions = {
  LoadHelp: function () { if (helpPageURL !== "") window.open(helpPageURL); },
  Version: function () { versionCheck(); },
  ColorTheme: function () { cmd.SystemColorTheme({ Action: "Get" }); },
  DataFolder: function () { browseOpen("Data Folder", "DataFolder", ""); },
  Debugger: function () { debuggerShow(); },
  Threads: function () { cmd.SystemThreads(); },
  Vacuum: function () { if (show.vacuumOpen) show.vacuumOpen(); },
  About: function () { aboutShow(); },
  Cancel: function () { /* nothing */ }
};

function aboutShow() {
  $("#AboutVersion").text("Version " + (state.serverInfo.version || adminVersion) + (state.serverInfo.is64Bit ? " - 64 bit" : ""));
  dialogOpen("SystemAbout", { title: "About" });
}

// The version service answers "Result=Ok" and "Version=" + v, or
// "Result=Error" and "Error=" + e; anything else, or a failure, is "Error".
function versionAnswer(text) {
  var lines = String(text || "").split(/\r?\n/);
  if (lines[0] === "Result=Ok" && /^Version=/.test(lines[1] || "")) return lines[1].substring(8);
  if (lines[0] === "Result=Error" && /^Error=/.test(lines[1] || "")) return lines[1].substring(6);
  return "Error";
}

function versionCheck() {
  $("#VersionServer").text(state.serverInfo.version || adminVersion);
  $("#VersionLatest").text("Retrieving...");
  $("#VersionPatches").toggle(patchesPageURL !== "").attr("href", patchesPageURL || "#");
  dialogOpen("SystemVersion", { title: "Version Check" });
  if (versionServiceURL === "") { $("#VersionLatest").text("Error"); return; }
  $.ajax({ url: versionServiceURL, data: { program: "Dorvik" }, dataType: "text", timeout: 15000 })
    .done(function (t) { $("#VersionLatest").text(versionAnswer(t)); })
    .fail(function () { $("#VersionLatest").text("Error"); });
}
