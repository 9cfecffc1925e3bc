// Lobby data for the shell's browser tests: ring and tournament lists in the
// server's packet form (parallel arrays), and logins lists of any size.

const games = [[2, "No Limit Hold'em"], [8, "Pot Limit Omaha"], [0, "Limit Hold'em"], [40, "Limit Stud"],
  [12, "Pot Limit Omaha Hi-Lo"], [17, "No Limit Omaha-5"], [39, "Limit Razz"], [42, "Mixed"], [3, "Cap Limit Hold'em"],
  [5, "No Limit 6+Hold'em"]];

export function ringRow(i, over = {}) {
  const [idx, game] = games[i % games.length];
  const lo = [0.5, 1, 2, 5, 25, 100, 500, 25000][i % 8];
  return Object.assign({ ID: `Table ${String(i + 1).padStart(4, "0")}`, Game: game, GameIndex: idx,
    Primary: i % 5 === 4 ? "No" : "Yes", Seats: [2, 6, 9, 10][i % 4], StartCode: "No", StakesLo: lo, StakesHi: lo * 2,
    Ante: i % 7 === 0 ? lo / 2 : 0, BuyinMin: lo * 40, BuyinMax: lo * 200, Players: i % 7, Waiting: i % 3,
    Password: i % 11 === 10 ? "Yes" : "No", VisPerm: "" }, over);
}

export function ringPacket(rows, clear = true) {
  const keys = ["ID", "Game", "GameIndex", "Primary", "Seats", "StartCode", "StakesLo", "StakesHi", "Ante", "BuyinMin",
    "BuyinMax", "Players", "Waiting", "Password", "VisPerm"];
  const m = { Command: "RingGameLobby", Clear: clear ? "Yes" : "No", Count: rows.length };
  for (const k of keys) m[k] = rows.map((r) => r[k]);
  return m;
}

export function tourneyRow(i, over = {}) {
  const [idx, game] = games[i % games.length];
  const sng = i % 3 === 2;
  return Object.assign({ ID: `${sng ? "SnG" : "Tourney"} ${i + 1}`, SnG: sng ? "Yes" : "No", Shootout: "No", Game: game,
    GameIndex: idx, Primary: "Yes", Buyin: [10, 50, 100, 1000][i % 4], EntryFee: [1, 5, 9, 100][i % 4], Ticket: "",
    Rebuy: i % 4 === 1 ? "Rebuy" : "No", Reentry: "No", TS: [6, 9, 10][i % 3], PreReg: "No", Reg: i % 9, Max: 90,
    Starts: sng ? "When full" : "Time", StartMin: 0, StartTime: sng ? "" : `2024-03-0${(i % 8) + 1} 23:30`,
    StartCode: "No", Running: "No", Tables: 1, Password: "No", VisPerm: "" }, over);
}

export function tourneyPacket(rows, clear = true) {
  const keys = ["ID", "SnG", "Shootout", "Game", "GameIndex", "Primary", "Buyin", "EntryFee", "Ticket", "Rebuy",
    "Reentry", "TS", "PreReg", "Reg", "Max", "Starts", "StartMin", "StartTime", "StartCode", "Running", "Tables",
    "Password", "VisPerm"];
  const m = { Command: "TournamentLobby", Clear: clear ? "Yes" : "No", Count: rows.length };
  for (const k of keys) m[k] = rows.map((r) => r[k]);
  return m;
}

export function loginsPacket(n, prefix = "player") {
  const names = Array.from({ length: n }, (_, i) => `${prefix}${String(i).padStart(5, "0")}`);
  return { Command: "Logins", Clear: "Yes", Total: n, Player: names, RealName: names.map(() => ""),
    Location: names.map(() => ""), Login: names.map((_, i) => `2024-03-01 ${String(i % 24).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}`) };
}
