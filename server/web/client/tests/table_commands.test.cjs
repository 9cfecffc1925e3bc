"use strict";
const test = require("node:test");
const assert = require("node:assert");
const { loadClient } = require("./client_loader.cjs");

const plain = (v) => JSON.parse(JSON.stringify(v));

function table(seats = 10, game = "holdem") {
  const c = loadClient("all");
  const ws = c.__sockets[0];
  ws.open();
  ws.message({ Command: "Session", ID: "1" });
  const T = { Table: "Sunday - Table 3", Type: "T" };
  ws.message({ Command: "OpenTable", ...T, Game: game, MinChip: "0.5", Primary: "Yes", SnG: "No" });
  const ten = (f) => Array.from({ length: 10 }, (_, i) => f(i + 1));
  ws.message({ Command: "Table", ...T, Closed: "No", Seats: seats, Game: game, Dealer: 3, Turn: 4, Total: "12.5",
    Player: ten((s) => (s <= seats ? "p" + s : "")), Chips: ten((s) => String(s * 10)), Away: ten((s) => (s === 2 ? "Yes" : "No")),
    Action: ten(() => 0), Bet: ten(() => 0), Card1: ten((s) => (s === 1 ? 53 : 0)), Card2: ten(() => 0),
    Pot: [5, 0, 0, 0, 0, 0, 0, 0, 0], Board: [1, 2, 3, 0, 0], Board2: [0, 0, 0, 0, 0] });
  const t = c.client.tables["TSunday - Table 3"];
  const send = (m) => ws.message({ ...T, ...m });
  return { c, ws, t, send };
}

test("Table stores the seats, pots and boards", () => {
  const { t } = table(6);
  assert.strictEqual(t.built, true);
  assert.deepStrictEqual([t.seats, t.game, t.dealer, t.turn, t.total], [6, "holdem", 3, 4, 12.5]);
  assert.deepStrictEqual([t.seat[1].player, t.seat[1].chips, t.seat[2].away, t.seat[1].cards[0]], ["p1", 10, true, 53]);
  assert.deepStrictEqual(plain(t.pot.slice(1)), [5, 0, 0, 0, 0, 0, 0, 0, 0]);
  assert.deepStrictEqual(plain(t.board), [1, 2, 3, 0, 0]);
  assert.strictEqual(t.info.minChip, 0.5);
});

test("the table commands store what they carry", () => {
  const { t, send } = table(10);
  send({ Command: "Bet", Seat: 10, Bet: "2.5" });
  send({ Command: "Bet", Seat: 4, Bet: 2 });
  assert.deepStrictEqual([t.seat[10].bet, t.seat[4].bet], [2.5, 2]);
  send({ Command: "BetCollection", Pot: 1, Seat4: 2, Seat10: "2.5" });
  assert.deepStrictEqual([t.pot[1], t.seat[10].bet, t.seat[4].bet], [9.5, 0, 0]);
  send({ Command: "PotAward", Pot: 1, Board: 1, Seat4: 9.5, Mask4: "11000110" });
  assert.deepStrictEqual(plain(t.lastAward), { pot: 1, board: 1, seats: { 4: 9.5 }, masks: { 4: "11000110" } });
  assert.strictEqual(t.pot[1], 0);
  send({ Command: "Deal", Seats: "13570" });
  assert.deepStrictEqual(plain(t.dealt), [1, 3, 5, 7, 10]);
  send({ Command: "Flop", Stage: 2, Courchevel: "No", Board1: 10, Board2: 11, Board3: 12 });
  send({ Command: "Turn", Stage: 1, Board4: 13 });
  send({ Command: "River", Stage: 2, Board5: 14 });
  assert.deepStrictEqual(plain(t.board2), [10, 11, 12, 0, 14]);
  assert.strictEqual(t.board[3], 13);
  send({ Command: "Dealer", Dealer: 7 });
  send({ Command: "HotSeat", Seat: 8 });
  send({ Command: "TimeLeft", Seat: 8, Time: 10, Beep: "No" });
  assert.deepStrictEqual([t.dealer, t.turn], [7, 8]);
  assert.ok(t.seat[8].deadline > Date.now() + 9000);
  send({ Command: "ActionChips", Seat: 8, Action1: "Call", Action2: "", Time: 1500, Chips: "88", Sound: "Bet" });
  assert.deepStrictEqual([t.seat[8].chips, t.seat[8].caption], [88, "Call"]);
  send({ Command: "History", Hand: "5-1", Text: ["a", "b"] });
  send({ Command: "History", Hand: "5-1", Text: ["c"] });
  send({ Command: "History", Hand: "5-2", Text: ["d"] });
  assert.deepStrictEqual(plain(t.history), { "5-1": ["a", "b", "c"], "5-2": ["d"] });
  assert.deepStrictEqual(plain(t.historyHands), ["5-1", "5-2"]);
  for (let i = 0; i < 105; i++) send({ Command: "Chat", Player: "p1", Title: "", Text: "l" + i, Color: "#000", Chips: "No" });
  assert.strictEqual(t.chat.length, 100);
  assert.strictEqual(t.chat[99].text, "l104");
  send({ Command: "Buttons", Button1: "Fold" });
  assert.strictEqual(t.buttons.Button1, "Fold");
  send({ Command: "Clear" });
  assert.strictEqual(t.buttons, null);
  send({ Command: "Invite", Timer: 0 });
  assert.strictEqual(t.data.Invite, undefined, "an invitation with Timer 0 is ignored");
  send({ Command: "TableHeader", Hand: "77-3" });
  assert.strictEqual(t.hand, "77-3");
});

test("a stud street places each seat's card at its street", () => {
  const { t, send } = table(8, "stud");
  send({ Command: "Street", Street: 4, Cards: [5, 0, 53, 7, 0, 0, 0, 9] });
  assert.deepStrictEqual([t.seat[1].cards[3], t.seat[2].cards[3], t.seat[3].cards[3], t.seat[8].cards[3]], [5, 0, 53, 9]);
});

test("pots and seats out of range are ignored with a debug line", () => {
  const { c, t, send } = table(6);
  send({ Command: "BetCollection", Pot: 6, Seat1: 5 });
  send({ Command: "PotRake", Pot: 10, Value: 1, Total: 1, Rake: 1 });
  send({ Command: "Deal", Seats: "17" });
  assert.deepStrictEqual(plain(t.pot.slice(1)), [5, 0, 0, 0, 0, 0, 0, 0, 0]);
  assert.deepStrictEqual(plain(t.dealt), [1]);
  const errs = c.debugLines.filter((l) => / ERR /.test(l));
  assert.strictEqual(errs.length, 3, errs.join("\n"));
});

test("messages go to their table, the lobby, or the connecting screen", () => {
  const { c, ws, send } = table(6);
  const shown = [];
  c.draw.message = (title, text, where) => shown.push([title, text, typeof where === "object" ? where.id : where]);
  send({ Command: "Message", Title: "T", Text: "at table" });
  ws.message({ Command: "Message", Title: "", Text: "in lobby", Table: "", Type: "" });
  assert.deepStrictEqual(shown, [["T", "at table", "Sunday - Table 3"], ["DialogMessage", "in lobby", "lobby"]]);
  const fresh = loadClient("all");
  const seen = [];
  fresh.draw.message = (title, text, where) => seen.push(where);
  fresh.__sockets[0].open();
  fresh.__sockets[0].message({ Command: "Message", Text: "refused", Disconnect: "Yes" });
  assert.deepStrictEqual(seen, ["connect"]);
  assert.strictEqual(fresh.client.quit, true);
});

test("a table marked closed is replaced by the next OpenTable without CloseTable", () => {
  const { c, ws, t, send } = table(6);
  send({ Command: "Table", Closed: "Yes", Seats: 6, Game: "holdem" });
  const n = ws.sent.length;
  send({ Command: "OpenTable", Game: "holdem" });
  assert.strictEqual(ws.sent.length, n);
  assert.notStrictEqual(c.client.tables["TSunday - Table 3"], t);
  c.closeTable(c.client.tables["TSunday - Table 3"]);
  assert.deepStrictEqual(ws.sentObjects().slice(-1)[0].Response, "CloseTable");
  assert.deepStrictEqual(Object.keys(c.client.tables), []);
});
