"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { loadClient } = require("./client_loader.cjs");

// Every request with its name and exactly the keys the server reads (besides
// ID and PNum), as sent by a logged-in client with a cached password for "Sun".
test("the 52 requests carry their keys", () => {
  const c = loadClient("all", { params: { loginName: "al", sessionKey: "K" } });
  const ws = c.__sockets[0];
  ws.open();
  ws.message({ Command: "Session", ID: "00000001", ReconKey: "RK" });
  ws.message({ Command: "Login", Status: "Ok", Player: "al" });
  c.setTablePassword("T", "Sun", "pw");
  const r = c.req;
  const cases = [
    [() => r.Session(), "Session", ["PC", "Version", "Language", "SitePassword"]],
    [() => r.Reconnect(), "Reconnect", ["ReconKey", "Player", "PWHash"]],
    [() => r.LoginRequest("al"), "LoginRequest", ["Player"]],
    [() => r.Login("al", { Hash: "h", NextHash: "n", ValCode: "" }), "Login", ["Player", "Hash", "NextHash", "ValCode"]],
    [() => r.Login("al", { SessionKey: "k" }), "Login", ["Player", "SessionKey"]],
    [() => r.Logout(), "Logout", []],
    [() => r.LogoutRequest(), "LogoutRequest", []],
    [() => r.Pong(), "Pong", []],
    [() => r.Logins(), "Logins", []],
    [() => r.RefreshLists(), "RefreshLists", []],
    [() => r.PlayerSettings({ Deck: 2 }), "PlayerSettings", ["Settings"]],
    [() => r.PlayerNote("bo", 3, "Yes", "n"), "PlayerNote", ["Subject", "Color", "Chat", "Note"]],
    [() => r.PlayerSearch("bo"), "PlayerSearch", ["Player"]],
    [() => r.PlayerSearch("bo", "T1", "R"), "PlayerSearch", ["Player", "Table", "TT"]],
    [() => r.NewAccount({ Player: "n", Password: "p" }), "NewAccount",
      ["Player", "RealName", "Gender", "Avatar", "Location", "Hash", "Email", "Custom1", "Custom2", "Custom3", "Custom4", "Custom5"]],
    [() => r.ChangeAccount({ Password: "" }), "ChangeAccount",
      ["RealName", "Gender", "Avatar", "Location", "Email", "Custom1", "Custom2", "Custom3", "Custom4", "Custom5"]],
    [() => r.ResendValCode("al"), "ResendValCode", ["Player"]],
    [() => r.ResetPassword("al"), "ResetPassword", ["Player"]],
    [() => r.Balance(), "Balance", []],
    [() => r.Tickets(), "Tickets", []],
    [() => r.Permissions(), "Permissions", []],
    [() => r.News(), "News", []],
    [() => r.FAQ(), "FAQ", []],
    [() => r.BalanceReset(true), "BalanceReset", ["Primary"]],
    [() => r.Transactions(7), "Transactions", ["Days"]],
    [() => r.Transfer("Confirm", 5, "bo", false), "Transfer", ["Action", "Amount", "Recipient", "Primary"]],
    [() => r.Suspend(1, 2, 3), "Suspend", ["Minutes"]],
    [() => r.LobbyChat("hi"), "LobbyChat", ["Text"]],
    [() => r.GameSelected("Sun", "T", true), "GameSelected", ["Table", "Type", "SnG"]],
    [() => r.TableInfo("Sun", "T"), "TableInfo", ["Table", "Type"]],
    [() => r.TableSelect("Sun"), "TableSelect", ["Table"]],
    [() => r.OpenTable("Sun - Table 2", "T"), "OpenTable", ["Table", "Type", "Seat", "Password"]],
    [() => r.OpenTable("Ring", "R"), "OpenTable", ["Table", "Type", "Seat"]],
    [() => r.Register("Sun", "T"), "Register", ["Table", "Type", "Seat", "Password"]],
    [() => r.Unregister("Sun", "T"), "Unregister", ["Table", "Type", "Seat", "Password"]],
    [() => r.Unregister("Ring", "R"), "Unregister", ["Table", "Type"]],
    [() => r.RegisterPay("Sun"), "RegisterPay", ["Table", "Type", "Seat", "Password"]],
    [() => r.RegisterRequest("Sun"), "RegisterRequest", ["Table", "Type"]],
    [() => r.StartCode("Sun", "T", 1234), "StartCode", ["Table", "Type", "Code"]],
    [() => r.StartNow("Sun", false), "StartNow", ["Table", "Checked"]],
    [() => r.RequestSeat("Ring", 3), "RequestSeat", ["Table", "Type", "Seat"]],
    [() => r.RSVP("Ring", 0, false), "RSVP", ["Table", "Type", "BuyIn", "AutoRebuy"]],
    [() => r.AddChips("Ring", "R", "Max", true), "AddChips", ["Table", "Type", "Amount", "AutoRebuy"]],
    [() => r.AddChips("Sun - Table 1", "T"), "AddChips", ["Table", "Type"]],
    [() => r.Button("Ring", "R", "Call", 2), "Button", ["Table", "Type", "Button", "Amount"]],
    [() => r.SitOut("Ring", "R", 1, true), "SitOut", ["Table", "Type", "Box", "Checked"]],
    [() => r.Straddle("Ring", "R", true), "Straddle", ["Table", "Type", "Checked"]],
    [() => r.RunItTwice("Ring", "R", true), "RunItTwice", ["Table", "Type", "Checked"]],
    [() => r.EndBreakRequest("Sun - Table 1", "T", true), "EndBreakRequest", ["Table", "Type", "Checked"]],
    [() => r.ICMChopRequest("Sun - Table 1", "T", true), "ICMChopRequest", ["Table", "Type", "Checked"]],
    [() => r.ICMChopSelect("Sun - Table 1", 1), "ICMChopSelect", ["Table", "Type", "Select"]],
    [() => r.MixedChoice("Ring", "R", 2), "MixedChoice", ["Table", "Type", "Choice"]],
    [() => r.LeaveSeat("Ring", "R"), "LeaveSeat", ["Table", "Type"]],
    [() => r.CloseTable("Ring", "R"), "CloseTable", ["Table", "Type"]],
    [() => r.ResignTournament("Sun - Table 1", "T"), "ResignTournament", ["Table", "Type"]],
    [() => r.Chat("Ring", "R", "gg"), "Chat", ["Table", "Type", "Text"]],
    [() => r.Debug("ADM"), "Debug", ["AdminID", "Info"]],
  ];
  const covered = new Set();
  for (const [call, name, keys] of cases) {
    const before = ws.sent.length;
    assert.strictEqual(call(), true, name);
    assert.strictEqual(ws.sent.length, before + 1, name);
    const m = JSON.parse(ws.sent[before]);
    const nameKey = name === "StartNow" ? "response" : "Response";
    assert.strictEqual(m[nameKey], name);
    assert.strictEqual(m.ID, "00000001", name);
    assert.strictEqual(m.PNum, before + 1, name);
    assert.deepStrictEqual(Object.keys(m).filter((k) => k !== nameKey && k !== "ID" && k !== "PNum").sort(), keys.slice().sort(), name);
    covered.add(name);
  }
  assert.strictEqual(covered.size, 52);
  // Values: Yes/No texts, the suspension in minutes, the stored-hash form of a new password.
  const sent = ws.sent.map((t) => JSON.parse(t));
  const by = (n) => sent.filter((m) => m.Response === n || m.response === n);
  assert.strictEqual(by("Suspend")[0].Minutes, 3 + 120 + 1440);
  assert.strictEqual(by("RSVP")[0].AutoRebuy, "No");
  assert.strictEqual(by("GameSelected")[0].SnG, "Yes");
  assert.match(by("NewAccount")[0].Hash, /^[0-9A-F]{8}-[0-9A-F]{64}$/);
  assert.strictEqual(by("NewAccount")[0].Gender, "Unspecified");
  assert.ok(Array.isArray(by("Debug")[0].Info) && by("Debug")[0].Info.length > 0);
});

test("PlayerSettings is not sent before login", () => {
  const c = loadClient("all");
  c.__sockets[0].open();
  assert.strictEqual(c.req.PlayerSettings({ Deck: 1 }), false);
  assert.strictEqual(c.__sockets[0].sent.length, 1);
});
