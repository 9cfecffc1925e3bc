// Lobby rows: the cells and sort keys of the ring, tournament and sit-and-go
// lists, the visibility rule (VisPerm) and the list filters. Pure functions of
// the row data, the player's settings and permissions.

// Game family and limit by catalogue index.
function gameFamily(index) {
  var i = +index;
  if (i >= 0 && i <= 6) return "Holdem";
  if (i >= 7 && i <= 10) return "Omaha";
  if (i >= 11 && i <= 14) return "OmahaHiLo";
  if ((i >= 15 && i <= 18) || (i >= 23 && i <= 26) || (i >= 31 && i <= 34)) return "OmahaX";
  if ((i >= 19 && i <= 22) || (i >= 27 && i <= 30) || (i >= 35 && i <= 38)) return "OmahaXHiLo";
  if (i === 39) return "Razz";
  if (i === 40) return "Stud";
  if (i === 41) return "StudHiLo";
  if (i === 42 || i === 43) return "Mixed";
  return "";
}

// "Fixed", "PL", "NL", "CL", or "" for the mixed games.
function gameLimit(index) {
  var i = +index;
  var four = ["Fixed", "PL", "NL", "CL"];
  if (i >= 0 && i <= 3) return four[i];
  if (i >= 4 && i <= 6) return four[i - 3];
  if (i >= 7 && i <= 38) return four[(i - 7) % 4];
  if (i >= 39 && i <= 41) return "Fixed";
  return "";
}

// VisPerm empty: everyone; "-X": everyone without X; "X": holders of X only.
function visible(visPerm, perms) {
  var v = String(visPerm === undefined || visPerm === null ? "" : visPerm).trim();
  if (v === "") return true;
  var has = function (p) {
    var want = p.toLowerCase();
    for (var i = 0; i < perms.length; i++) if (String(perms[i]).trim().toLowerCase() === want) return true;
    return false;
  };
  if (v.charAt(0) === "-") return !has(v.substring(1));
  return has(v);
}

function pad(n, width) {
  var s = String(Math.max(0, Math.floor(+n || 0)));
  return s.length >= width ? s : "0000000000".substring(0, width - s.length) + s;
}

function col(m, key, i) {
  var a = m[key];
  if (!Array.isArray(a)) return undefined;
  return a[i];
}

// The i-th game of a RingGameLobby message as a row object.
function ringRowData(m, i) {
  return {
    ID: String(col(m, "ID", i)), Game: col(m, "Game", i), GameIndex: +col(m, "GameIndex", i),
    Primary: col(m, "Primary", i), Seats: +col(m, "Seats", i), StartCode: col(m, "StartCode", i),
    StakesLo: +col(m, "StakesLo", i), StakesHi: +col(m, "StakesHi", i), Ante: +(col(m, "Ante", i) || 0),
    BuyinMin: +col(m, "BuyinMin", i), BuyinMax: +col(m, "BuyinMax", i), Players: +col(m, "Players", i),
    Waiting: +col(m, "Waiting", i), Password: col(m, "Password", i), VisPerm: col(m, "VisPerm", i)
  };
}

function ringStakes(r) {
  var t = shortNumber(r.StakesLo) + "/" + shortNumber(r.StakesHi);
  if (r.Ante > 0) t += "/" + shortNumber(r.Ante);
  return currencyMask(t, r.Primary);
}

function ringCells(r) {
  return [r.ID, r.Game, ringStakes(r),
          currencyMask(shortNumber(r.BuyinMin) + " - " + shortNumber(r.BuyinMax), r.Primary),
          String(r.Seats), String(r.Players), String(r.Waiting)];
}

function ringKeys(r, cells) {
  return [r.ID.toLowerCase(), String(r.Game).toLowerCase() + "\u0000" + pad(r.GameIndex, 3),
          moneyKey(r.StakesHi, r.Primary) + sortNum(r.StakesLo), moneyKey(r.BuyinMax, r.Primary) +
          sortNum(r.BuyinMin), pad(r.Seats, 4), pad(r.Players, 4), pad(r.Waiting, 4)];
}

function tourneyRowData(m, i) {
  var r = {};
  ["ID", "SnG", "Shootout", "Game", "Primary", "Ticket", "Rebuy", "Reentry", "PreReg", "Starts", "StartTime",
   "StartCode", "Running", "Password", "VisPerm"].forEach(function (k) {
    var v = col(m, k, i);
    r[k] = v === undefined || v === null ? "" : String(v);
  });
  ["GameIndex", "Buyin", "EntryFee", "TS", "Reg", "Max", "StartMin", "Tables"].forEach(function (k) {
    r[k] = +(col(m, k, i) || 0);
  });
  return r;
}

function tourneyBuyin(r) {
  var t = currencyMask(shortNumber(r.Buyin) + "+" + shortNumber(r.EntryFee), r.Primary);
  if (r.Rebuy && r.Rebuy !== "No") t += " " + r.Rebuy;
  else if (r.Reentry && r.Reentry !== "No") t += " " + r.Reentry;
  if (r.Ticket) t += " " + r.Ticket;
  return t;
}

function tourneyCells(r) {
  var reg = (truthy(r.PreReg) ? "x" : String(r.Reg)) + "/" + r.Max;
  var starts = r.Starts === "Time" ? textWith("StatusStartsTime", listTime(r.StartTime)) : r.Starts;
  return [r.ID, r.Game, tourneyBuyin(r), String(r.TS), reg, starts];
}

function tourneyKeys(r) {
  return [r.ID.toLowerCase(), r.Game.toLowerCase() + "\u0000" + pad(r.GameIndex, 3),
          moneyKey(r.Buyin + r.EntryFee, r.Primary), pad(r.TS, 4), pad(r.Reg, 4) + pad(r.Max, 4),
          r.Starts === "Time" ? "0" + timeSortKey(r.StartTime) : "1" + r.Starts.toLowerCase()];
}

function fnum(settingsPrefix, key) {
  var t = pget(settingsPrefix + key);
  if (t === "") return 0;
  var v = parseNumber(t);
  return isFinite(v) ? v : 0;
}

// The ring filter (active only while filterRingActivate is on).
function ringFilterPass(r) {
  var p = "filterRing";
  if (!pon(p + "Activate")) return true;
  var fam = gameFamily(r.GameIndex);
  if (!fam || !pon(p + fam)) return false;
  var lim = gameLimit(r.GameIndex);
  if (lim && !pon(p + lim)) return false;
  var v;
  if ((v = fnum(p, "StakesMin")) > 0 && r.StakesLo < v) return false;
  if ((v = fnum(p, "StakesMax")) > 0 && r.StakesHi > v) return false;
  if ((v = fnum(p, "BuyinMin")) > 0 && r.BuyinMin < v) return false;
  if ((v = fnum(p, "BuyinMax")) > 0 && r.BuyinMax > v) return false;
  if ((v = fnum(p, "SeatsMin")) > 0 && r.Seats < v) return false;
  if ((v = fnum(p, "SeatsMax")) > 0 && r.Seats > v) return false;
  if ((v = fnum(p, "PlayersMin")) > 0 && r.Players < v) return false;
  if (pon(p + "HideFull") && r.Players >= r.Seats) return false;
  if (pon(p + "HidePrivate") && r.Password !== "No" && r.Password !== "") return false;
  if (!pon(p + (truthy(r.Primary) ? "Primary" : "Secondary"))) return false;
  return true;
}

// A tournament filter (prefix "filterTourney" or "filterSitnGo").
function tourneyFilterPass(r, p) {
  if (!pon(p + "Activate")) return true;
  var fam = gameFamily(r.GameIndex);
  var lim = gameLimit(r.GameIndex);
  // cap-limit games and dealer's choice are hidden while a filter is on
  if (lim === "CL" || +r.GameIndex === 43) return false;
  if (!fam || !pon(p + fam)) return false;
  if (lim && !pon(p + lim)) return false;
  var rebuy = r.Rebuy && r.Rebuy !== "No";
  var reentry = r.Reentry && r.Reentry !== "No";
  var shootout = truthy(r.Shootout);
  if (shootout && !pon(p + "Shootout")) return false;
  if (rebuy && !pon(p + "Rebuy")) return false;
  if (reentry && !pon(p + "Reentry")) return false;
  if (!rebuy && !reentry && !shootout && !pon(p + "Freezeout")) return false;
  var total = r.Buyin + r.EntryFee;
  var v;
  if ((v = fnum(p, "BuyinMin")) > 0 && total < v) return false;
  if ((v = fnum(p, "BuyinMax")) > 0 && total > v) return false;
  if ((v = fnum(p, "SizeMin")) > 0 && r.TS < v) return false;
  if ((v = fnum(p, "SizeMax")) > 0 && r.TS > v) return false;
  var scheduled = r.Starts === "Time" || r.StartTime !== "";
  if (scheduled ? !pon(p + "Time") : !pon(p + "Other")) return false;
  if (pon(p + "HidePrivate") && r.Password !== "No" && r.Password !== "") return false;
  if (pon(p + "HideRunning") && truthy(r.Running)) return false;
  if (!pon(p + (truthy(r.Primary) ? "Primary" : "Secondary"))) return false;
  return true;
}

// Sit-and-go rows never appear in the tournament tab while its filter is on,
// nor while the sit-and-go tab is shown.
function tourneyTabPass(r, sngTab) {
  if (truthy(r.SnG) && (sngTab || pon("filterTourneyActivate"))) return false;
  return tourneyFilterPass(r, "filterTourney");
}

function sngTabPass(r) {
  return truthy(r.SnG) && tourneyFilterPass(r, "filterSitnGo");
}

// "caption: shown/all" while a filter is active, else "caption: all".
function tabCaption(caption, shown, all, active) {
  return caption + ": " + (active ? shown + "/" + all : all);
}
