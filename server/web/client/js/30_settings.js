// Settings the client keeps: the page parameters, the browser's local storage
// (per browser) and the player settings (per account, kept by the server with
// the page's `pset` values as defaults).
//
// Player settings are sent to the server as changed keys only, and only while
// logged in; a PlayerSettings message applies each key it holds.

// The protocol layer's `client` object holds the session, login and site
// data; `shell` holds what only the lobby and dialogs use.
var shell = {
  mobile: false,
  touch: false,
  fontSize: "normal",
  storageOk: true
};

// ---- local storage -------------------------------------------------------

var localKeys = ["PCID", "PlayerName", "PlayerHash", "RememberPassword", "language", "gui", "fontSize",
                 "arrangeLobby"];

// Returns "" when the key is absent or storage is unavailable.
function localGet(key) {
  var v = localStore.get(key);
  return v === null || v === undefined ? "" : String(v);
}

function localSet(key, value) { localStore.set(key, value); }

function localRemove(key) { localStore.remove(key); }

// Reads the local settings once at start-up, applying the page's values first.
function localSettingsInit() {
  shell.storageOk = localStore.available();
  // language: the page's slot when above 0 is stored first; a stored value
  // outside 0..5 reads 0.
  var pageLang = parseInt(params.language, 10);
  if (pageLang > 0) localSet("language", pageLang);
  shell.language = languageSlot(localGet("language"));
  // interface mode
  if (params.guiMode) localSet("gui", params.guiMode);
  shell.gui = guiModeOf(localGet("gui"));
  shell.fontSize = fontSizeOf(localGet("fontSize"));
  // an old plain-text password entry is read once and removed
  var old = localGet("PlayerPassword");
  if (old !== "") {
    localSet("PlayerHash", passwordScramble(old));
    localRemove("PlayerPassword");
  }
}

function languageSlot(v) {
  var n = parseInt(v, 10);
  return n >= 0 && n <= 5 ? n : 0;
}

function guiModeOf(v) {
  return v === "desktop" || v === "mobile" ? v : "auto";
}

function fontSizeOf(v) {
  return v === "small" || v === "large" ? v : "normal";
}

// ---- player settings ----------------------------------------------------

var psetPreFlop = ["Min", "2\u00BDbb", "3bb", "3\u00BDbb", "4bb", "4\u00BDbb", "5bb", "5\u00BDbb", "6bb", "Pot", "Max"];
var psetPostFlop = ["Min", "20%", "25%", "30%", "33%", "35%", "40%", "45%", "50%", "55%", "60%", "65%", "67%", "70%",
                    "75%", "80%", "Pot", "Max"];
var psetPreFlopDefault = [2, 4, 6, 9];     // 3bb, 4bb, 5bb, Pot
var psetPostFlopDefault = [4, 8, 12, 16];  // 33%, 50%, 67%, Pot

var playerSettings = {};
var playerSettingsDefault = {};

// Setting values arrive as "Yes"/"No", "true"/"false" or numbers.
function truthy(v) {
  if (v === true) return true;
  var s = String(v).toLowerCase();
  return s === "yes" || s === "true" || s === "1" || s === "on";
}

// A page value for a quick-bet button is matched by its text or its index in
// the list; anything unknown gives the default.
function quickBetIndex(value, list, fallback) {
  var s = String(value === undefined ? "" : value).trim();
  var at = list.indexOf(s);
  if (at < 0) at = list.indexOf(s.replace("1/2", "\u00BD").replace(".5", "\u00BD"));
  if (at < 0 && /^\d+$/.test(s) && +s < list.length) at = +s;
  return at < 0 ? fallback : at;
}

function gridSortKeys() {
  return ["Login", "Ring", "RingPlayer", "SitnGo", "SitnGoPlayer", "Tourney", "TourneyPlayer"];
}

var filterRingKeys = ["Activate", "Holdem", "Omaha", "OmahaHiLo", "OmahaX", "OmahaXHiLo", "Razz", "Stud", "StudHiLo",
                      "Mixed", "NL", "PL", "CL", "Fixed", "StakesMin", "StakesMax", "BuyinMin", "BuyinMax", "SeatsMin",
                      "SeatsMax", "PlayersMin", "Primary", "Secondary", "HideFull", "HidePrivate"];
var filterTourneyKeys = ["Activate", "Holdem", "Omaha", "OmahaHiLo", "OmahaX", "OmahaXHiLo", "Razz", "Stud",
                         "StudHiLo", "Mixed", "NL", "PL", "Fixed", "Freezeout", "Rebuy", "Reentry", "Shootout",
                         "BuyinMin", "BuyinMax", "SizeMin", "SizeMax", "Time", "Other", "Primary", "Secondary",
                         "HidePrivate", "HideRunning"];
var filterNumberKeys = {StakesMin: 1, StakesMax: 1, BuyinMin: 1, BuyinMax: 1, SeatsMin: 1, SeatsMax: 1,
                        PlayersMin: 1, SizeMin: 1, SizeMax: 1};

function filterDefault(key) {
  if (filterNumberKeys[key]) return "";
  if (key === "Activate" || key.indexOf("Hide") === 0) return "No";
  return "Yes";
}

// The defaults: the page's pset values, then the client's own.
function playerSettingsInit(page) {
  var d = {};
  var yesNo = ["DecimalUSA", "LobbyChatTime", "TableChatTime", "ChatBlockAsterisk", "TimeFormat12", "BringToFront",
               "HandHelper", "AutoMuck", "DealFaceDown", "MuteDealer", "Rules6Holdem"];
  yesNo.forEach(function (k) { d[k] = truthy(page[k]) ? "Yes" : "No"; });
  if (page.DecimalUSA === undefined) d.DecimalUSA = "Yes";
  var deck = parseInt(page.Deck, 10);
  d.Deck = String(deck >= 1 && deck <= 4 ? deck : 1);
  var i;
  for (i = 1; i <= 4; i++) {
    d["PreFlopButton" + i] = String(quickBetIndex(page["PreFlopButton" + i], psetPreFlop, psetPreFlopDefault[i - 1]));
    d["PostFlopButton" + i] = String(quickBetIndex(page["PostFlopButton" + i], psetPostFlop,
                                                   psetPostFlopDefault[i - 1]));
  }
  d.RunItTwice = "No";
  d.PreferredSeat = "Yes";
  d.SeatPosition = "0,0,0,0,0,0,0,0,0";
  d.SoundVolume = "1";
  ["beep", "bet", "card", "check", "pot"].forEach(function (s) { d[s + "Sound"] = "Yes"; });
  d.loginSound = "No";
  gridSortKeys().forEach(function (g) { d[g + "SortColumn"] = "0"; d[g + "SortAscend"] = "Yes"; });
  filterRingKeys.forEach(function (k) { d["filterRing" + k] = filterDefault(k); });
  filterTourneyKeys.forEach(function (k) {
    d["filterTourney" + k] = filterDefault(k);
    d["filterSitnGo" + k] = filterDefault(k);
  });
  playerSettingsDefault = d;
  playerSettings = {};
  for (var k in d) playerSettings[k] = d[k];
  return d;
}

function pget(key) {
  var v = playerSettings[key];
  return v === undefined ? "" : String(v);
}

function pon(key) { return truthy(playerSettings[key]); }

// Changes settings locally; the changed keys alone go to the server, and only
// while logged in.
function pset_change(changes) {
  var sent = {};
  var any = false;
  for (var k in changes) {
    var v = String(changes[k]);
    if (playerSettings[k] === v) continue;
    playerSettings[k] = v;
    sent[k] = v;
    any = true;
  }
  if (any && client.loggedIn) req.PlayerSettings(sent);
  return any ? sent : null;
}

// PlayerSettings from the server: each key it holds is applied.
function psetApply(settings) {
  if (!settings || typeof settings !== "object") return;
  for (var k in settings) playerSettings[k] = String(settings[k]);
}
