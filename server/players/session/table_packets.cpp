// The table packets (see table_packets.h). Receivers come from the watcher
// and player-name indexes; a text is built once (per language slot where the
// packet depends on it) and every receiver queues the same shared string.
#include "server/players/session/table_packets.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "server/core/dv_object_list.h"
#include "server/core/replay_record.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/table_id.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/player_session.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/session_index.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace {

// Starts a packet with its three common lines. Callers append their own pairs to the returned
// list, so Command, Table and Type stay in front and in this order.
TStringList Head(std::string_view Command, std::string_view Table, std::string_view Type) {
  TStringList p;
  PacketAddText(p, "Command", Command);
  PacketAddText(p, "Table", Table);
  PacketAddText(p, "Type", Type);
  return p;
}

// Turns a session's language number into an index that fits an array of kLanguageSlots entries. A
// number below 0 or at kLanguageSlots and above falls back to slot 0.
int SlotOf(int lang) { return lang >= 0 && lang < kLanguageSlots ? lang : 0; }

// Queues one ready text to the sessions that have the table open. The cheap tests come first, so
// without a text or without watchers no table key is built and the index is not walked.
void Broadcast(std::string_view Table, std::string_view Type, const TSharedText& Text) {
  if (!Text || Text->empty() || !session_index::AnyWatchers()) return;
  auto watchers = session_index::OpenWatchers(TableKey(Table, Type));
  for (auto& w : watchers) w->SendText(Text);
}

// A per-language broadcast: Build(slot) makes the slot's packet text, once
// per slot that a watcher uses; Want(session) may skip a watcher.
void BroadcastLang(std::string_view Table, std::string_view Type, const std::function<std::string(int)>& Build) {
  // With no watchers on the server this returns before a key is made or Build is called, so the
  // callers' lambdas cost nothing then.
  if (!session_index::AnyWatchers()) return;
  auto watchers = session_index::OpenWatchers(TableKey(Table, Type));
  if (watchers.empty()) return;
  // The pointers start out null, and null means "not built yet". With watchers in slots 0, 2 and
  // 0, Build runs twice: the third watcher finds texts[0] filled and shares it.
  std::array<TSharedText, kLanguageSlots> texts;
  for (auto& w : watchers) {
    int slot = SlotOf(w->Language());
    // Build runs on the calling thread while the handles in watchers are still open, so whatever a
    // lambda does, such as looking up a table, happens inside that span.
    if (!texts[slot]) texts[slot] = std::make_shared<const std::string>(Build(slot));
    w->SendText(texts[slot]);
  }
}

// The text is const because several session queues may hold the same string at once; a change made
// for one receiver would show up in the others.
TSharedText Shared(const TStringList& p) { return std::make_shared<const std::string>(PacketToJSON(p)); }

// Sends to the first session found under the name and quietly drops the packet when there is none.
// The packet is already built by then, so a frequent sender may ask AnyPlayerSessions beforehand.
void ToPlayer(std::string_view Player, const TStringList& p) {
  if (!session_index::AnyNames()) return;
  if (auto s = session_index::OpenFirstByName(Player)) s->SendPacket(p);
}

// Numbers use AddPair, not PacketAddText, because they must reach the client as bare JSON numbers
// and not as quoted text. AddMoney does the same with the money text form.
void AddInt(TStringList& p, std::string_view name, int64_t v) { p.AddPair(name, std::to_string(v)); }
void AddMoney(TStringList& p, std::string_view name, TMoney v) { p.AddPair(name, CurrToText(v)); }
void AddYesNo(TStringList& p, std::string_view name, bool v) { PacketAddText(p, name, BoolToYesNo(v)); }

// Appends caller-given lines (CR LF or LF separated), skipping empty ones.
void AddLines(TStringList& p, std::string_view Lines) {
  // The lines are taken over whole, with no escaping, so the value after each "=" must already be
  // valid JSON.
  TStringList extra(Lines);
  for (const std::string& l : extra)
    if (!l.empty()) p.Add(l);
}

// Decides by the slot-0 sender name whether a chat line is kept. Nameless lines and those of the
// reserved dealer and system names are left out, the reserved admin name needs LogAdminChat as
// well, and other names need just HistoryChat.
bool ChatGoesToHistory(const std::string& name0) {
  if (name0.empty() || !Setting::HistoryChat.bValue()) return false;
  if (name0 == LangVar(lkReservedDealer).Value(0) || name0 == LangVar(lkReservedSystem).Value(0)) return false;
  return name0 != LangVar(lkReservedAdmin).Value(0) || Setting::LogAdminChat.bValue();
}

// A chat line as the hand history keeps it: line breaks in the name or the
// text become " - ", so a chat line can never forge a history line.
std::string HistoryChatLine(const std::string& name0, const std::string& text0) {
  // Name Ann with text hi gives Ann: "hi". Quotes inside the text are not escaped here, since the
  // result is a plain history line and not JSON.
  return OneLine(name0) + ": \"" + OneLine(text0) + "\"";
}

// Makes the name form that SplitTableID takes apart again, so "Cup" and 3 give "Cup - Table 3". It
// must match the name under which sessions opened the table, or the watcher lookup finds nobody.
std::string TourneyTableName(std::string_view Tournament, int n) {
  return std::string(Tournament) + " - Table " + std::to_string(n);
}

// The tournament table of a "<ID> - Table <n>" name, with its tournament.
std::shared_ptr<TTourneyTableIntf> FindTourneyTable(std::string_view Table, DVHandle<TTournamentIntf>* Owner = nullptr) {
  std::string id;
  int n = 0;
  SplitTableID(Table, id, n);
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(id);
  if (!t) return nullptr;
  // The table is fetched before t is moved into Owner, because t is empty after the move. Owner is
  // set even when table n does not exist, so callers must test the returned pointer. Without Owner
  // the tournament handle ends here and the shared pointer alone keeps the table alive.
  auto table = t->GetTable(n);
  if (Owner) *Owner = std::move(t);
  return table;
}

// Picks the text for a slot and returns a copy. An out-of-range slot gives the slot-0 text through
// SlotOf instead of reading past the array.
std::string LangSlotText(const TLangTexts& t, int slot) { return t[static_cast<size_t>(SlotOf(slot))]; }

}  // namespace

// ---- Receivers at all ----------------------------------------------------------------


// ---- Common loops ------------------------------------------------------------------

void SendToTable(std::string_view Table, std::string_view Type, const TStringList& Packet) {
  // An empty packet is dropped before it becomes JSON text. For other packets the text is made
  // before Broadcast looks for watchers, so AnyTableWatchers is the way to save that work.
  if (Packet.Empty()) return;
  Broadcast(Table, Type, Shared(Packet));
}

void SendToTableLang(std::string_view Table, std::string_view Type, const std::array<std::string, 6>& Texts) {
  // The slot passed in has been through SlotOf, so it indexes Texts directly. This relies on
  // kLanguageSlots being no larger than the six entries of the array.
  BroadcastLang(Table, Type, [&](int slot) { return Texts[static_cast<size_t>(slot)]; });
}

// ---- Broadcasts through the common loop -----------------------------------------------

void SendBet(std::string_view Table, std::string_view Type, TMoney Bet, int Seat) {
  TStringList p = Head("Bet", Table, Type);
  AddMoney(p, "Bet", Bet);
  AddInt(p, "Seat", Seat);
  SendToTable(Table, Type, p);
}

void SendBetCollection(std::string_view Table, std::string_view Type, int Pot, std::string_view Lines) {
  TStringList p = Head("BetCollection", Table, Type);
  AddInt(p, "Pot", Pot);
  AddLines(p, Lines);
  SendToTable(Table, Type, p);
}

void SendCards(std::string_view Table, std::string_view Type, const std::array<int, 7>& Cards, int Com7, int Seat) {
  TStringList p = Head("Cards", Table, Type);
  // Array index and key differ by one: Cards[0] goes out as Card1 and Cards[5] as Card6. Cards[6]
  // is left for the next line because it needs the communal test.
  for (int i = 0; i < 6; ++i) AddInt(p, "Card" + std::to_string(i + 1), Cards[static_cast<size_t>(i)]);
  // If Cards[6] and Com7 are both 17, Card7 goes out as 0; if Com7 is 20, it stays 17. When both
  // are 0 the result is 0 either way.
  AddInt(p, "Card7", Cards[6] == Com7 ? 0 : Cards[6]);
  AddInt(p, "Seat", Seat);
  SendToTable(Table, Type, p);
}

void SendDeal(std::string_view Table, std::string_view Type, const std::vector<int>& DealtSeats) {
  std::string seats;
  // Writes one digit per seat so the client can read the string character by character: seats 1, 4
  // and 10 give "140". Adding 10 between the two remainders keeps the result in 0..9 even for a
  // negative number, so the character is a digit whatever comes in.
  for (int s : DealtSeats) seats += static_cast<char>('0' + ((s % 10 + 10) % 10));
  TStringList p = Head("Deal", Table, Type);
  PacketAddText(p, "Seats", seats);
  SendToTable(Table, Type, p);
}

void SendDealer(std::string_view Table, std::string_view Type, int Dealer) {
  TStringList p = Head("Dealer", Table, Type);
  AddInt(p, "Dealer", Dealer);
  SendToTable(Table, Type, p);
}

void SendFlop(std::string_view Table, std::string_view Type, int Stage, bool Courchevel, int Board1, int Board2,
              int Board3) {
  TStringList p = Head("Flop", Table, Type);
  AddInt(p, "Stage", Stage);
  AddYesNo(p, "Courchevel", Courchevel);
  AddInt(p, "Board1", Board1);
  AddInt(p, "Board2", Board2);
  AddInt(p, "Board3", Board3);
  SendToTable(Table, Type, p);
}

void SendHotSeat(std::string_view Table, std::string_view Type, int Seat) {
  TStringList p = Head("HotSeat", Table, Type);
  AddInt(p, "Seat", Seat);
  SendToTable(Table, Type, p);
}

void SendPotAward(std::string_view Table, std::string_view Type, int Pot, int Board, std::string_view Lines) {
  TStringList p = Head("PotAward", Table, Type);
  AddInt(p, "Pot", Pot);
  AddInt(p, "Board", Board);
  AddLines(p, Lines);
  SendToTable(Table, Type, p);
}

void SendPotRake(std::string_view Table, std::string_view Type, int Pot, TMoney Value, TMoney Total, TMoney Rake) {
  TStringList p = Head("PotRake", Table, Type);
  AddInt(p, "Pot", Pot);
  AddMoney(p, "Value", Value);
  AddMoney(p, "Total", Total);
  AddMoney(p, "Rake", Rake);
  SendToTable(Table, Type, p);
}

void SendPreFlop(std::string_view Table, std::string_view Type, int Board1) {
  TStringList p = Head("PreFlop", Table, Type);
  AddInt(p, "Board1", Board1);
  SendToTable(Table, Type, p);
}

void SendReserve(std::string_view Table, std::string_view Type, std::string_view Player, int Seat) {
  TStringList p = Head("Reserve", Table, Type);
  PacketAddText(p, "Player", Player);
  AddInt(p, "Seat", Seat);
  SendToTable(Table, Type, p);
}

void SendRiver(std::string_view Table, std::string_view Type, int Stage, int Board5) {
  TStringList p = Head("River", Table, Type);
  AddInt(p, "Stage", Stage);
  AddInt(p, "Board5", Board5);
  SendToTable(Table, Type, p);
}

void SendSpecialSeat(std::string_view Table, std::string_view Type, int Seat) {
  TStringList p = Head("SpecialSeat", Table, Type);
  AddInt(p, "Seat", Seat);
  SendToTable(Table, Type, p);
}

void SendStraddleLive(std::string_view Table, std::string_view Type, bool Live) {
  TStringList p = Head("StraddleLive", Table, Type);
  AddYesNo(p, "Live", Live);
  SendToTable(Table, Type, p);
}

void SendStreet(std::string_view Table, std::string_view Type, int Street, const std::array<int, 8>& Cards) {
  std::string arr = "[";
  // The array is written by hand in seat order, position 0 being seat 1. Seat 2 face down and the
  // rest without a card gives [0,53,0,0,0,0,0,0].
  for (size_t i = 0; i < Cards.size(); ++i) {
    if (i) arr += ',';
    arr += std::to_string(Cards[i]);
  }
  arr += ']';
  TStringList p = Head("Street", Table, Type);
  AddInt(p, "Street", Street);
  // AddPair inserts the array as it stands. PacketAddText would turn it into a quoted string, and
  // the client would no longer get a JSON array.
  p.AddPair("Cards", arr);
  SendToTable(Table, Type, p);
}

void SendSuspendChat(std::string_view Table, std::string_view Type, bool Suspend) {
  TStringList p = Head("SuspendChat", Table, Type);
  AddYesNo(p, "Suspend", Suspend);
  SendToTable(Table, Type, p);
}

void SendTable(std::string_view Table, std::string_view Type, bool Closed) {
  // Reads the table's current snapshot on the calling thread, then puts Closed after it. If the
  // table is not found, the watchers still get a packet with the three head lines and Closed.
  TStringList p = BuildTablePacket(Table, Type);
  AddYesNo(p, "Closed", Closed);
  SendToTable(Table, Type, p);
}

void SendTableGame(std::string_view Table, std::string_view Type, std::string_view Game, std::string_view Limit,
                   bool Straddle) {
  TStringList p = Head("TableGame", Table, Type);
  PacketAddText(p, "Game", Game);
  PacketAddText(p, "Limit", Limit);
  AddYesNo(p, "Straddle", Straddle);
  SendToTable(Table, Type, p);
}

void SendTableImage(std::string_view Table, std::string_view Type, std::string_view Graphic) {
  TStringList p = Head("TableImage", Table, Type);
  PacketAddText(p, "Graphic", Graphic);
  SendToTable(Table, Type, p);
}

void SendTimeLeft(std::string_view Table, std::string_view Type, int Seat, int Time, bool Beep) {
  TStringList p = Head("TimeLeft", Table, Type);
  AddInt(p, "Seat", Seat);
  AddInt(p, "Time", Time);
  AddYesNo(p, "Beep", Beep);
  SendToTable(Table, Type, p);
}

void SendTotal(std::string_view Table, std::string_view Type, TMoney Total) {
  TStringList p = Head("Total", Table, Type);
  AddMoney(p, "Total", Total);
  SendToTable(Table, Type, p);
}

void SendTurn(std::string_view Table, std::string_view Type, int Stage, int Board4) {
  TStringList p = Head("Turn", Table, Type);
  AddInt(p, "Stage", Stage);
  AddInt(p, "Board4", Board4);
  SendToTable(Table, Type, p);
}

// ---- Broadcasts with a walk of their own ------------------------------------------------

void SendLevelTimer(std::string_view Table, std::string_view Type, int Level, int Timer, bool Pause) {
  TStringList p = Head("LevelTimer", Table, Type);
  AddInt(p, "Level", Level);
  AddInt(p, "Timer", Timer);
  AddYesNo(p, "Pause", Pause);
  SendToTable(Table, Type, p);
}

void SendRunItTwice(std::string_view Table, std::string_view Type, std::string_view Seats) {
  TStringList p = Head("RunItTwice", Table, Type);
  // Seats is inserted raw, so the caller must hand over a finished JSON value, including its
  // quotes if it is meant as a string.
  p.AddPair("Seats", Seats);
  SendToTable(Table, Type, p);
}

void SendTableHeader(std::string_view Table, std::string_view Type) {
  std::string hand;
  // The lookup both tests that the table exists and fills hand, so it has to come before the
  // packet is built.
  if (!GetTableHandNumber(Table, Type, hand)) return;
  TStringList p = Head("TableHeader", Table, Type);
  PacketAddText(p, "Hand", hand);
  SendToTable(Table, Type, p);
}

void SendActionChips(std::string_view Table, std::string_view Type, std::string_view Sound, int Time, TMoney Chips,
                     int Seat, TPlayerAction Action1, TPlayerAction Action2) {
  // Only the two action words depend on the language, yet the whole packet is built per slot
  // because a text is shared as one string. Capturing by reference works because BroadcastLang is
  // done with the lambda before it returns.
  BroadcastLang(Table, Type, [&](int slot) {
    TStringList p = Head("ActionChips", Table, Type);
    PacketAddText(p, "Sound", Sound);
    AddInt(p, "Time", Time);
    AddMoney(p, "Chips", Chips);
    AddInt(p, "Seat", Seat);
    PacketAddText(p, "Action1", PlayerActionText(Action1, slot));
    PacketAddText(p, "Action2", PlayerActionText(Action2, slot));
    return PacketToJSON(p);
  });
}

void SendChat(std::string_view Table, std::string_view Type, std::string_view Color, bool Chips,
              const TLangTexts& Texts, const TLangTexts& Names, std::string_view Title) {
  // The history part comes before the broadcast and does not depend on it, so a line is recorded
  // even when nobody watches the table. Just the slot-0 name and text are kept, whatever languages
  // the watchers use.
  if (ChatGoesToHistory(Names[0])) {
    std::string line = HistoryChatLine(Names[0], Texts[0]);
    // Type "R" looks in the ring game list; any other Type is treated as a tournament table name
    // and split by FindTourneyTable. A table that is not found skips the history, but the
    // broadcast below still runs.
    if (Type == "R") {
      if (auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table)) g->HandHistory(line);
    } else if (auto t = FindTourneyTable(Table)) {
      t->HandHistory(line);
    }
  }
  BroadcastLang(Table, Type, [&](int slot) {
    TStringList p = Head("Chat", Table, Type);
    PacketAddText(p, "Color", Color);
    PacketAddText(p, "Title", Title);
    AddYesNo(p, "Chips", Chips);
    PacketAddText(p, "Player", LangSlotText(Names, slot));
    PacketAddText(p, "Text", LangSlotText(Texts, slot));
    return PacketToJSON(p);
  });
}

void SendTournamentChat(std::string_view Tournament, std::string_view Color, bool WriteHistory,
                        const TLangTexts& Names, const TLangTexts& Texts) {
  // These two values are all that outlives the block below. The tournament handle closes at the
  // end of that block, so it is not held while packets are built and queued for the tables.
  int count = 0;
  std::string id;
  {
    auto t = TournamentList().GetKeyObject<TTournamentIntf>(Tournament);
    if (!t) return;
    // The table names are built from the tournament's own GameID and not from the caller's
    // spelling, so they match the names used as watcher keys.
    id = t->GameID();
    count = t->GetTableCount();
    // The caller alone decides about the history here; ChatGoesToHistory and its settings are not
    // asked. The line is built once and reused for the tables.
    if (WriteHistory) {
      std::string line = HistoryChatLine(Names[0], Texts[0]);
      for (int n = 1; n <= count; ++n) {
        auto table = t->GetTable(n);
        // Table numbers run from 1 to count, but a number may have no table behind it, hence the
        // null test. Tables without players get no history line, although the broadcast below
        // still goes to their watchers.
        if (table && table->Players(false) > 0) table->HandHistory(line);
      }
    }
  }
  for (int n = 1; n <= count; ++n) {
    std::string table = TourneyTableName(id, n);
    BroadcastLang(table, "T", [&](int slot) {
      // Head is not used because this packet has its own key order, Type and Color before Table.
      // It also carries no Title or Chips, unlike the packet from SendChat.
      TStringList p;
      PacketAddText(p, "Command", "Chat");
      PacketAddText(p, "Type", "T");
      PacketAddText(p, "Color", Color);
      PacketAddText(p, "Table", table);
      PacketAddText(p, "Player", LangSlotText(Names, slot));
      PacketAddText(p, "Text", LangSlotText(Texts, slot));
      return PacketToJSON(p);
    });
  }
}

void SendHistory(std::string_view Table, std::string_view Type, std::string_view Hand, const TLangTexts& Texts) {
  BroadcastLang(Table, Type, [&](int slot) {
    TStringList lines(LangSlotText(Texts, slot));
    // A slot without text still yields an array with one empty string, so the client gets at least
    // one line to show. The array goes in raw through AddPair.
    std::string arr = lines.Empty() ? std::string("[\"\"]") : ListToJSONArray(lines, true);
    TStringList p = Head("History", Table, Type);
    PacketAddText(p, "Hand", Hand);
    p.AddPair("Text", arr);
    return PacketToJSON(p);
  });
}

void SendReplay(std::string_view Table, std::string_view Type, const TReplayRec& Rec) {
  BroadcastLang(Table, Type, [&](int slot) {
    TStringList p = Head("Replay", Table, Type);
    // ReplayToJSON is called with the slot because the replay data differs by language, and its
    // result is already JSON, so it must not pass through PacketAddText.
    p.AddPair("Data", ReplayToJSON(Rec, slot));
    return PacketToJSON(p);
  });
}

void SendTableBanners(std::string_view Table, std::string_view Type) {
  BroadcastLang(Table, Type, [&](int slot) {
    std::string l, m, r;
    // The table is looked up again for each slot in use. If it has gone in the meantime, all three
    // texts are empty and the packet is sent all the same, which leaves the banner blank.
    GetTableBanners(Table, Type, slot, l, m, r);
    TStringList p = Head("TableBanners", Table, Type);
    PacketAddText(p, "Left", l);
    PacketAddText(p, "Middle", m);
    PacketAddText(p, "Right", r);
    return PacketToJSON(p);
  });
}

void SendEndBreak(std::string_view Table, std::string_view Type, const TLangTexts& Captions) {
  BroadcastLang(Table, Type, [&](int slot) {
    TStringList p = Head("EndBreak", Table, Type);
    PacketAddText(p, "Caption", LangSlotText(Captions, slot));
    return PacketToJSON(p);
  });
}

void SendICMChop(std::string_view Table, std::string_view Type, std::string_view Seats, const TLangTexts& Captions) {
  BroadcastLang(Table, Type, [&](int slot) {
    TStringList p = Head("ICMChop", Table, Type);
    // The two values are treated differently: Seats must arrive as finished JSON, while Caption is
    // plain text that PacketAddText escapes.
    p.AddPair("Seats", Seats);
    PacketAddText(p, "Caption", LangSlotText(Captions, slot));
    return PacketToJSON(p);
  });
}

void SendTableWaitStatus(std::string_view Table, std::string_view Type) {
  // The text depends on the player and not just on the language, so BroadcastLang's sharing does
  // not fit and a packet is built per watcher.
  auto watchers = session_index::OpenWatchers(TableKey(Table, Type));
  for (auto& w : watchers) {
    std::string text = GetWaitStatusText(w->Player(), Table, Type, SlotOf(w->Language()));
    // An empty text means that the player is seated at the table or that it was not found. Such a
    // watcher gets no packet, so a message already on screen is not overwritten with a blank one.
    if (text.empty()) continue;
    TStringList p = Head("TableMessage", Table, Type);
    PacketAddText(p, "Text", text);
    w->SendPacket(p);
  }
}

void SendTournamentTableInfo(std::string_view Tournament) {
  // Holds one info text per slot, made while the tournament handle is open. The tables then share
  // them: with 10 tables GetInfoPacket still runs once per slot, not once per table and slot.
  std::array<std::string, kLanguageSlots> info;
  int count = 0;
  std::string id;
  {
    auto t = TournamentList().GetKeyObject<TTournamentIntf>(Tournament);
    if (!t) return;
    id = t->GameID();
    // The table name is left empty at this point because the same text serves all tables; the real
    // name is filled in further down.
    for (int slot = 0; slot < kLanguageSlots; ++slot) info[static_cast<size_t>(slot)] = t->GetInfoPacket("", slot);
    count = t->GetTableCount();
  }
  for (int n = 1; n <= count; ++n) {
    std::string table = TourneyTableName(id, n);
    BroadcastLang(table, "T", [&](int slot) {
      // Works on a fresh copy of the slot's text, so setting one table's name does not carry over
      // to the next. SetValue stores the value raw, which is why the name is put through
      // JSONEscape first.
      TStringList p(info[static_cast<size_t>(slot)]);
      p.SetValue("Table", JSONEscape(table));
      return PacketToJSON(p);
    });
  }
}

// ---- Text builders --------------------------------------------------------------------------

TStringList BuildTablePacket(std::string_view Table, std::string_view Type) {
  // Stays empty when the table is not found, so the packet then ends after its head. The table
  // handle is gone before the packet is assembled.
  std::string lines;
  if (Type == "R") {
    if (auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table)) lines = g->GetTablePacket();
  } else if (auto t = FindTourneyTable(Table)) {
    lines = t->GetTablePacket();
  }
  return BuildTablePacket(Table, Type, lines);
}

TStringList BuildTablePacket(std::string_view Table, std::string_view Type, const std::string& Lines) {
  TStringList p = Head("Table", Table, Type);
  AddLines(p, Lines);
  return p;
}

// Passes the callback to the table and keeps nothing itself. Then may run after this function has
// returned, so it must own what it uses and not refer to the caller's locals.
void WhenTablePacketReady(std::string_view Table, std::string_view Type,
                          std::function<void(const std::string&)> Then) {
  if (Type == "R") {
    if (auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table)) g->WhenTablePacketReady(std::move(Then));
  } else if (auto t = FindTourneyTable(Table)) {
    t->WhenTablePacketReady(std::move(Then));
  }
}

std::string BuildTableInfoPacket(std::string_view Table, std::string_view Type, int Lang) {
  if (Type == "R") {
    auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table);
    return g ? g->GetInfoPacket(Lang) : std::string();
  }
  // The tournament answers for its tables, so just the ID is needed for the lookup. The number n
  // is there because SplitTableID fills it; the tournament gets the full table name instead.
  std::string id;
  int n = 0;
  SplitTableID(Table, id, n);
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(id);
  return t ? t->GetInfoPacket(Table, Lang) : std::string();
}

void GetTableBanners(std::string_view Table, std::string_view Type, int Lang, std::string& Left,
                     std::string& Middle, std::string& Right) {
  // Clearing first means that the early returns below leave three empty texts and not values from
  // an earlier call.
  Left.clear();
  Middle.clear();
  Right.clear();
  if (Type == "R") {
    auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table);
    if (!g) return;
    Left = GameTypeText(g->CurrentGame(), Lang);
    // A "cap" limit puts the amount behind the game name, so a cap of 12.50 ends the left text
    // with " - 12.50".
    if (g->ShortLimit() == "cap") Left += " - " + CurrToText(g->CapLimit());
    // The status is read once, so both tests judge the same value even if the table changes state
    // in between. In other states Middle stays empty.
    TRingStatus s = g->GameStatus();
    if (s == rsPaused)
      Middle = LangText(lkTableMessagePause, Lang);
    else if (s == rsWaiting)
      Middle = LangText(lkTableMessageStartMin, Lang, {std::to_string(g->StartMin())});
    Right = g->GetStakesBanner();
    return;
  }
  // Keeps the tournament open until the function ends, because the sync test below asks it for the
  // number of remaining tables. FindTourneyTable fills it before it returns a table, so it is set
  // whenever t is.
  DVHandle<TTournamentIntf> owner;
  auto t = FindTourneyTable(Table, &owner);
  if (!t) return;
  Left = GameTypeText(t->CurrentGame(), Lang);
  // A break takes precedence over sync. The sync text also needs more than one remaining table; at
  // the last table Middle stays empty.
  if (t->OnBreak())
    Middle = LangText(lkTableMessageBreak, Lang);
  else if (t->OnSync() && owner->TablesRemaining() > 1)
    Middle = LangText(lkTableMessageSync, Lang);
  Right = t->GetStakesBanner();
}

std::string GetWaitStatusText(std::string_view Player, std::string_view Table, std::string_view Type, int Lang) {
  if (Type == "R") {
    auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table);
    if (!g) return {};
    // The tests run from the most specific case to the most general: seated gives no text, then
    // the place in the waiting list, then a full table, then the invitation to click a seat.
    // Changing the order would, for example, tell a waiting player to join the list again.
    if (!Player.empty() && g->PlayerToSeat(Player) > 0) return {};
    // A watcher without a player name counts as not waiting, so he gets one of the general texts
    // and no lookup is made with an empty name.
    int pos = Player.empty() ? 0 : g->WaitPosition(Player);
    if (pos > 0) return LangText(lkTableMessagePosition, Lang, {std::to_string(pos)});
    if (g->FullTable()) return LangText(lkTableMessageJoin, Lang);
    return LangText(lkTableMessageClick, Lang);
  }
  std::string id;
  int n = 0;
  SplitTableID(Table, id, n);
  auto t = TournamentList().GetKeyObject<TTournamentIntf>(id);
  if (!t) return {};
  // Follows the same order as the ring branch, but the list position is that of the tournament and
  // there is no test for a full table. Whoever is neither seated nor waiting gets the register
  // text.
  if (!Player.empty() && t->IsSeated(Player, 0) > 0) return {};
  int pos = Player.empty() ? 0 : t->WaitPosition(Player);
  if (pos > 0) return LangText(lkTableMessagePosition, Lang, {std::to_string(pos)});
  return LangText(lkTableMessageRegister, Lang);
}

bool GetTableHandNumber(std::string_view Table, std::string_view Type, std::string& Hand) {
  // Hand is emptied before the lookup, so a false result does not leave an old number in the
  // caller's string.
  Hand.clear();
  if (Type == "R") {
    auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table);
    if (!g) return false;
    Hand = g->GetHandNumber();
    return true;
  }
  auto t = FindTourneyTable(Table);
  if (!t) return false;
  Hand = t->GetHandNumber();
  return true;
}

bool PlayerStraddled(std::string_view Player, std::string_view Table, std::string_view Type) {
  // Straddles are asked of ring games alone; for a tournament table the answer is false without a
  // lookup, as it is for an unknown ring table.
  if (Type != "R") return false;
  auto g = RingGameList().GetKeyObject<TRingTableIntf>(Table);
  return g && g->IsPlayerStraddled(Player);
}

// ---- One player ---------------------------------------------------------------------------------

namespace {

// Tells SendSitWait which list to change and in which direction, so the four public functions can
// share one body.
enum class TListOp { AddSit, RemoveSit, AddWait, RemoveWait };

void SendSitWait(std::string_view Player, std::string_view Table, std::string_view Type, TListOp Op) {
  // The lists belong to the session, so without one there is nothing to change and nothing to
  // send.
  auto s = session_index::OpenFirstByName(Player);
  if (!s) return;
  bool sitting = Op == TListOp::AddSit || Op == TListOp::RemoveSit;
  // The list must be changed before GetSitting or GetWaiting is read below. The packet carries the
  // whole list as it is after the change, so the client needs no knowledge of the single entry
  // added or removed.
  switch (Op) {
    case TListOp::AddSit: s->AddSitting(Table, Type); break;
    case TListOp::RemoveSit: s->RemoveSitting(Table, Type); break;
    case TListOp::AddWait: s->AddWaiting(Table, Type); break;
    case TListOp::RemoveWait: s->RemoveWaiting(Table, Type); break;
  }
  TStringList p;
  PacketAddText(p, "Command", sitting ? "TablesSitting" : "TablesWaiting");
  // The session returns its list as ready JSON, so it goes in raw under the same key for both
  // commands.
  p.AddPair("Tables", sitting ? s->GetSitting() : s->GetWaiting());
  s->SendPacket(p);
}

}  // namespace

void SendTablesSittingAdd(std::string_view Player, std::string_view Table, std::string_view Type) {
  SendSitWait(Player, Table, Type, TListOp::AddSit);
}
void SendTablesSittingRemove(std::string_view Player, std::string_view Table, std::string_view Type) {
  SendSitWait(Player, Table, Type, TListOp::RemoveSit);
}
void SendTablesWaitingAdd(std::string_view Player, std::string_view Table, std::string_view Type) {
  SendSitWait(Player, Table, Type, TListOp::AddWait);
}
void SendTablesWaitingRemove(std::string_view Player, std::string_view Table, std::string_view Type) {
  SendSitWait(Player, Table, Type, TListOp::RemoveWait);
}

void SendClear(std::string_view Player, std::string_view Table, std::string_view Type) {
  ToPlayer(Player, Head("Clear", Table, Type));
}

// All fields are sent on every call, including blank button codes and zero amounts, so the client
// need not remember values from an earlier packet.
void SendButtons(std::string_view Player, std::string_view Table, std::string_view Type, const TButtonsInfo& B) {
  TStringList p = Head("Buttons", Table, Type);
  PacketAddText(p, "Button1", B.Button1);
  PacketAddText(p, "Button2", B.Button2);
  PacketAddText(p, "Button3", B.Button3);
  PacketAddText(p, "Button4", B.Button4);
  AddYesNo(p, "Preflop", B.Preflop);
  AddMoney(p, "BringIn", B.BringIn);
  AddMoney(p, "Call", B.Call);
  AddMoney(p, "MinRaise", B.MinRaise);
  AddMoney(p, "MaxRaise", B.MaxRaise);
  AddMoney(p, "IncRaise", B.IncRaise);
  AddMoney(p, "Multiple", B.Multiple);
  AddMoney(p, "BB", B.BB);
  AddMoney(p, "Bet", B.Bet);
  AddMoney(p, "Pot", B.Pot);
  AddInt(p, "TimeBank", B.TimeBank);
  ToPlayer(Player, p);
}

void SendFoldCards(std::string_view Player, std::string_view Table, std::string_view Type, bool Ghost) {
  TStringList p = Head("FoldCards", Table, Type);
  AddYesNo(p, "Ghost", Ghost);
  ToPlayer(Player, p);
}

void SendSitOut(std::string_view Player, std::string_view Table, std::string_view Type, bool Show) {
  TStringList p = Head("SitOut", Table, Type);
  AddYesNo(p, "Show", Show);
  ToPlayer(Player, p);
}

void SendNextMove(std::string_view Player, std::string_view Table, std::string_view Type, TMoney Call) {
  TStringList p = Head("NextMove", Table, Type);
  AddMoney(p, "Call", Call);
  ToPlayer(Player, p);
}

void SendTableCapBanner(std::string_view Player, std::string_view Table, std::string_view Type,
                        std::string_view Cap) {
  TStringList p = Head("TableCapBanner", Table, Type);
  PacketAddText(p, "Cap", Cap);
  ToPlayer(Player, p);
}

void SendTableMessage(std::string_view Player, std::string_view Table, std::string_view Type,
                      std::string_view Text) {
  auto s = session_index::OpenFirstByName(Player);
  // The session itself is needed for the open-table test, so ToPlayer does not fit here. A player
  // who has closed the table is not sent a message for it.
  if (!s || !s->IsTableOpen(Table, Type)) return;
  TStringList p = Head("TableMessage", Table, Type);
  PacketAddText(p, "Text", Text);
  s->SendPacket(p);
}

void SendRules6Holdem(std::string_view Player, std::string_view Table, std::string_view Type) {
  ToPlayer(Player, Head("Rules6Holdem", Table, Type));
}

void SendMixedChoice(std::string_view Player, std::string_view Table, std::string_view Games, int Select) {
  TStringList p = Head("MixedChoice", Table, "R");
  // Games is inserted raw and must already be valid JSON.
  p.AddPair("Games", Games);
  AddInt(p, "Select", Select);
  ToPlayer(Player, p);
}

void SendInvite(std::string_view Player, std::string_view Table, int Timer, TMoney MinBuyIn, TMoney MaxBuyIn,
                TMoney DefBuyIn, bool Primary, bool Rathole) {
  // The session comes first, so no account is opened for a player who is not connected.
  auto s = session_index::OpenFirstByName(Player);
  if (!s) return;
  // Holds the copied amount after the account handle closes at the end of the block. The account
  // is thus not held while the packet is built and queued.
  TMoney balance = 0;
  {
    auto acct = AccountList.GetKeyObject<TAccountData>(Player);
    if (!acct) return;
    // Primary picks which of the account's two balances is shown, and the same flag goes out in
    // the packet, so the client can tell which one the amounts refer to.
    balance = Primary ? acct->Balance() : acct->Balance2();
  }
  TStringList p = Head("Invite", Table, "R");
  AddInt(p, "Timer", Timer);
  AddMoney(p, "MinBuyIn", MinBuyIn);
  AddMoney(p, "MaxBuyIn", MaxBuyIn);
  AddMoney(p, "DefBuyIn", DefBuyIn);
  AddMoney(p, "Balance", balance);
  AddYesNo(p, "Primary", Primary);
  AddYesNo(p, "Rathole", Rathole);
  s->SendPacket(p);
}

void SendMessageAddon(std::string_view Player, std::string_view Table, std::string_view Type,
                      std::string_view Text) {
  // The session is opened before the packet is built because the title is taken in that session's
  // language.
  auto s = session_index::OpenFirstByName(Player);
  if (!s) return;
  TStringList p;
  PacketAddText(p, "Command", "MessageAddon");
  PacketAddText(p, "Title", LangText(lkDialogMessage, s->Language()));
  PacketAddText(p, "Text", Text);
  PacketAddText(p, "Table", Table);
  PacketAddText(p, "Type", Type);
  s->SendPacket(p);
}

// Finds the session and hands the arguments on; the session does the rest. Without a session
// nothing happens and the caller is not told.
void LoadPlayerTable(std::string_view Player, std::string_view Table, std::string_view Type, std::string_view Game,
                     std::string_view Limit, std::string_view Mix, std::string_view Graphic,
                     std::string_view OnColor, std::string_view OffColor, bool Beep, bool SnG, bool Straddle,
                     bool Primary, bool CanResign, bool OnBreak, TMoney RFee, TMoney MinChip) {
  if (auto s = session_index::OpenFirstByName(Player))
    s->LoadTable(Table, Type, Game, Limit, Mix, Graphic, OnColor, OffColor, Beep, SnG, Straddle, Primary, CanResign,
                 OnBreak, RFee, MinChip);
}

void SendPlayerMessage(std::string_view Player, std::string_view Text, std::string_view Table,
                       std::string_view Type) {
  if (auto s = session_index::OpenFirstByName(Player))
    s->SendMessage(LangText(lkDialogMessage, s->Language()), Text, Table, Type);
}

void SendPlayerPacket(std::string_view Player, std::string_view Text) {
  // The text is split into lines and then sent like any other packet. Nothing is escaped on the
  // way, so the caller must supply values in JSON form.
  TStringList p(Text);
  ToPlayer(Player, p);
}
