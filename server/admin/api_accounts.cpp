// The API's account commands: create, read, change, fund and delete player
// accounts, their tokens, notes and keys, their transactions, and where a
// player is playing. They work on the same objects the console uses: the
// account list, the account property table, the house books and the
// player-data store; money moves only through TMoneyMove.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/admin/account_money.h"
#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/admin/api_reply.h"
#include "server/core/callbacks.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/money.h"
#include "server/core/password_hash.h"
#include "server/core/random_source.h"
#include "server/core/ring_game_services.h"
#include "server/core/settings_table.h"
#include "server/core/token_text.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/money_move.h"
#include "server/players/accounts/stored_money.h"
#include "server/players/session/player_session.h"
#include "server/players/session/protocol_handlers.h"
#include "server/players/session/ring_table_intf.h"
#include "server/players/session/session_lookups.h"
#include "server/players/stores/player_data_db.h"
#include "server/tournaments/tournament.h"
#include "shared/json_text.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

using TAccount = DVHandle<TAccountData>;

// Each command looks its account up through here by the Player parameter. The handle may be empty,
// so callers test it before use; a held account should be released as soon as its values are
// copied.
TAccount FindAccount(const TStringList& P) { return AccountList.GetKeyObject<TAccountData>(P.ValueOf("Player")); }

// The trimmed Log parameter when DBTransAPILog lets it into source texts.
std::string SourceLog(const TStringList& P) {
  // With the setting off the Log text is dropped, so a source text never carries it, whatever the
  // caller sent.
  return Setting::DBTransAPILog.bValue() ? Trim(P.ValueOf("Log")) : std::string();
}

// "API", or "API: " + Log (see SourceLog).
std::string APISource(const TStringList& P) {
  // With the setting on, Log "bonus" gives "API: bonus"; an absent or blank Log gives plain "API",
  // without a dangling colon.
  std::string log = SourceLog(P);
  return log.empty() ? "API" : "API: " + log;
}

// A booking Accounts.db did not take changed nothing; the error log says so
// and the caller answers "Server error".
void CheckStored(bool Stored, const TStringList& P) {
  // This only writes the log line. The caller still has to return its own error reply afterwards.
  if (!Stored)
    LogData.AddError("API " + P.Values("Command") + " error: Accounts.db did not take the balance change");
}

// A property value as its reply field: numbers bare, texts quoted in JSON.
void AddProp(TAPIFields& F, const std::string& Name, const TAcctProp& R) {
  // In plain text mode nothing is quoted; in JSON the property's own type decides, so a number
  // stays a JSON number.
  F.Add(Name, R.Value, F.JSON() && R.isStr());
}

// ---- AccountsAdd / AccountsEdit.

// Copies every API property named among the parameters into the table;
// marks each for saving. Player is skipped when KeepName.
void TakeAPIValues(const TStringList& P, TAcctSettings& S, bool KeepName) {
  // Only names in APIList are looked up, so other parameters such as Command or Log are ignored
  // here. A parameter that is absent leaves the loaded value alone, while one that is present but
  // empty overwrites it with an empty text.
  for (size_t i = 0; i < S.APIList.Count(); ++i) {
    TAcctProp* r = S.APIList.Objects(i);
    // The record is recognised by its address. AccountsEdit uses Player to find the account, so it
    // must not be taken as a new value.
    if (KeepName && r == &S.Player) continue;
    int k = P.IndexOfName(S.APIList.Names(i));
    if (k < 0) continue;
    r->Value = P.ValueFromIndex(static_cast<size_t>(k));
    r->canEdit = true;
  }
}

// Builds a fresh property table from the parameters and leaves the creation to AdminCreateAccount.
// No account is touched until the password or hash has been settled.
void AccountsAdd(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  TAcctSettings s;
  TakeAPIValues(P, s, false);
  // A plain password wins over a hash sent with it, because it is hashed here first. Without one,
  // the caller must supply a hash that HashOK accepts.
  if (!s.Password.Value.empty()) s.PasswordToHash();
  else if (!s.HashOK()) return APIErrorReply(JSON, "No password (or invalid hash) specified", Reply);
  std::string dupe = AsciiLower(P.ValueOf("AllowDupeEmail"));
  TAdminCreateRules rules;
  rules.Source = "API";
  rules.Log = SourceLog(P);
  rules.CallbackSource = "API";
  // An explicit "yes" or "no" in AllowDupeEmail overrides the server setting; any other value
  // falls back to it. The flag is inverted: with no parameter and AllowDupeEmails on,
  // CheckDupeEmail becomes false.
  rules.CheckDupeEmail = dupe == "yes" ? false : dupe == "no" ? true : !Setting::AllowDupeEmails.bValue();
  rules.NoPassword = "No password (or invalid hash) specified";
  rules.Exists = "Account already exists";
  // An empty text means the account was created; anything else is the error to send back.
  if (std::string e = AdminCreateAccount(s, rules); !e.empty()) return APIErrorReply(JSON, e, Reply);
  // The creation returns only a text, so the account is looked up again for its balances. Should
  // it be gone already, both are reported as 0.
  auto a = AccountList.GetKeyObject<TAccountData>(s.Player.Value);
  TAPIFields f(JSON);
  f.AddRaw("Balance", StoredMoneyText(a ? a->Balance() : 0));
  f.AddRaw("Balance2", StoredMoneyText(a ? a->Balance2() : 0));
  APIDone(P, IPText, f, Reply);
}

// Edits by overlay: the table is loaded from the account, the sent values are laid over it, the
// whole is validated, and only then is it saved back. Properties the caller did not name are
// therefore validated with their current values.
void AccountsEdit(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Account not found", Reply);
  TAcctSettings s;
  s.LoadFrom(*a, false);
  TakeAPIValues(P, s, true);
  if (!s.Password.Value.empty()) {
    s.PasswordToHash();
    // The hash was derived here and not named by the caller, so TakeAPIValues did not mark it.
    // Without this mark the new password would not be saved.
    s.PasswordHash.canEdit = true;
  } else if (!s.HashOK()) {
    return APIErrorReply(JSON, "Invalid password hash", Reply);
  }
  // Validate2 runs only when Validate1 found nothing. Both work on the table, so a refused edit
  // leaves the account as it was.
  std::string e = s.Validate1(false, false);
  if (e.empty()) e = s.Validate2();
  if (!e.empty()) return APIErrorReply(JSON, e, Reply);
  const std::string name = a->Player();
  LogData.AddEvent("Account", name + " edited (*API*)");
  // The order matters: the table is written to the account first, and AdminStoreAccount runs only
  // if that succeeded. Either failure ends in the same "Server error" reply.
  const bool stored = s.SaveTo(*a, false, "API", SourceLog(P), /*Durable=*/true) && AdminStoreAccount(*a);
  AccountsGUIUpdate.QueueAdd("Ref", name);
  CheckStored(stored, P);
  if (!stored) return APIErrorReply(JSON, "Server error", Reply);
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// ---- Balances.

// Dec and Inc on the primary (Second false) or secondary balance.
void DecBalance(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply, bool Second) {
  // Text that is no amount falls back to 0 and is refused by the next line together with negative
  // amounts. A negative Amount thus cannot turn a decrease into an increase.
  const TMoney amount = TextToCurr(P.ValueOf("Amount"), 0);
  if (amount <= 0) return APIErrorReply(JSON, "Invalid Amount", Reply);
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown account", Reply);
  std::string neg = AsciiLower(P.ValueOf("Negative"));
  TAllowNegative allow;
  // Negative says what to do when the balance would fall below zero. Leaving it out means "allow";
  // an unknown word is refused rather than treated as the default.
  if (neg.empty() || neg == "allow") allow = negAllow;
  else if (neg == "zero") allow = negZero;
  else if (neg == "skip") allow = negSkip;
  else return APIErrorReply(JSON, "Invalid Negative", Reply);
  const std::string name = a->Player();
  const TAdminBalanceAction act = allow == negAllow  ? TAdminBalanceAction::DecAllow
                                  : allow == negZero ? TAdminBalanceAction::DecZero
                                                     : TAdminBalanceAction::DecSkip;
  const TAdminMoveResult r = AdminBalanceMove(*a, Second, act, amount, APISource(P), "API " + name);
  // The account can vanish between the lookup and the move, so that case gets the same answer as a
  // failed lookup.
  if (r.Gone) return APIErrorReply(JSON, "Unknown account", Reply);
  CheckStored(r.Stored, P);
  if (!r.Stored) return APIErrorReply(JSON, "Server error", Reply);
  // Moved is signed from the account's side, so a decrease comes back negative: -500 is reported
  // as 500. The reply gives what was really taken, which need not equal the Amount asked for.
  const TMoney taken = -r.Moved;
  TAPIFields f(JSON);
  f.AddRaw("Amount", StoredMoneyText(taken));
  // The field name and the balance read must both follow Second, or the caller would see one
  // currency under the other's name.
  f.AddRaw(Second ? "Balance2" : "Balance", StoredMoneyText(Second ? a->Balance2() : a->Balance()));
  APIDone(P, IPText, f, Reply);
}

// Follows the same steps as DecBalance, but has no Negative choice and does not repeat the amount
// in its reply.
void IncBalance(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply, bool Second) {
  const TMoney amount = TextToCurr(P.ValueOf("Amount"), 0);
  if (amount <= 0) return APIErrorReply(JSON, "Invalid Amount", Reply);
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown account", Reply);
  const std::string name = a->Player();
  const TAdminMoveResult r = AdminBalanceMove(*a, Second, TAdminBalanceAction::Inc, amount, APISource(P), "API " + name);
  if (r.Gone) return APIErrorReply(JSON, "Unknown account", Reply);
  CheckStored(r.Stored, P);
  if (!r.Stored) return APIErrorReply(JSON, "Server error", Reply);
  TAPIFields f(JSON);
  f.AddRaw(Second ? "Balance2" : "Balance", StoredMoneyText(Second ? a->Balance2() : a->Balance()));
  APIDone(P, IPText, f, Reply);
}

// This wrapper and the three after it fix the Second flag, because a registered handler has no
// parameter for the currency.
void AccountsDecBalance(const TStringList& P, const std::string& I, bool J, std::string& R) {
  DecBalance(P, I, J, R, false);
}
void AccountsDecBalance2(const TStringList& P, const std::string& I, bool J, std::string& R) {
  DecBalance(P, I, J, R, true);
}
void AccountsIncBalance(const TStringList& P, const std::string& I, bool J, std::string& R) {
  IncBalance(P, I, J, R, false);
}
void AccountsIncBalance2(const TStringList& P, const std::string& I, bool J, std::string& R) {
  IncBalance(P, I, J, R, true);
}

// ---- AccountsDelete.

void AccountsDelete(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  // Each result maps to one reply, and only Deleted leaves the switch to reach the success reply.
  // Denied is answered like NotFound, so the caller cannot tell the two apart.
  switch (AdminDeleteAccount(P.Values("Player"), "API", "API ")) {
    case TAdminDelete::Deleted: break;
    case TAdminDelete::LoggedIn: return APIErrorReply(JSON, "Player currently logged in", Reply);
    case TAdminDelete::Seated: return APIErrorReply(JSON, "Player currently seated at one or more tables", Reply);
    case TAdminDelete::NotFound:
    case TAdminDelete::Denied: return APIErrorReply(JSON, "Unknown account", Reply);
    case TAdminDelete::NotStored: CheckStored(false, P); return APIErrorReply(JSON, "Server error", Reply);
  }
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// ---- AccountsGet / AccountsList.

void AccountsGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown account", Reply);
  TAcctSettings s;
  // The flags have to be set before LoadFrom, which is told by its second argument to load for the
  // API. This command returns the full list, so every property is flagged.
  for (size_t i = 0; i < s.APIList.Count(); ++i) s.APIList.Objects(i)->apiInclude = true;
  s.LoadFrom(*a, true);
  // The table now holds its own texts, so the account need not stay held while the reply is built.
  a.Release();
  TAPIFields f(JSON);
  for (size_t i = 0; i < s.APIList.Count(); ++i) {
    TAcctProp* r = s.APIList.Objects(i);
    // The password record is left out by comparing addresses, so its name in the list does not
    // matter.
    if (r != &s.Password) AddProp(f, s.APIList.Names(i), *r);
  }
  APIDone(P, IPText, f, Reply);
}

// Chips in play per player (folded name), each currency: one walk over the
// ring tables and one over the tournaments per request, not one per account.
struct TInPlay {
  // In both arrays index 0 is the primary currency and index 1 the secondary. Ring adds up
  // balances at ring tables, Reg adds up what was paid for tournaments.
  TMoney Ring[2] = {0, 0};
  TMoney Reg[2] = {0, 0};
};

// Each flag switches one walk on. A walk that is switched off leaves its sums at zero, and a
// player with nothing in play may have no entry at all, so readers must handle a missing key.
std::unordered_map<std::string, TInPlay> ChipsInPlay(bool Ring, bool Reg) {
  std::unordered_map<std::string, TInPlay> out;
  if (Ring) {
    DVObjectList& list = RingGameList();
    for (int i = 0, n = list.Count(); i < n; ++i) {
      auto g = list.GetIndexObject<TRingTableIntf>(i);
      // The count was taken once before the loop, so a table removed since can give an empty
      // handle. Closed tables are left out of the sums.
      if (!g || g->GameStatus() == rsClosed) continue;
      const int cur = g->PrimaryCurrency() ? 0 : 1;
      // The packet is a list of name=amount lines. Once it is copied into the list the table can
      // be released, before the summing starts.
      TStringList lines(g->GetBalancePacket());
      g.Release();
      for (size_t k = 0; k < lines.Count(); ++k) {
        // A first sight of a name creates a zeroed entry, and later tables add to it: 300 at one
        // table and 200 at another in the same currency give 500. Names are folded so that
        // differences in case share one entry.
        TMoney& sum = out[FoldCase(lines.NameView(k))].Ring[cur];
        sum += TextToCurr(lines.ValueView(k), 0);
      }
    }
  }
  if (Reg) {
    DVObjectList& list = TournamentList();
    for (int i = 0, n = list.Count(); i < n; ++i) {
      auto t = list.GetIndexObject<TTournamentIntf>(i);
      if (!t) continue;
      const int cur = t->PrimaryCurrency() ? 0 : 1;
      // A paid registration counts in full, fee included: a buy-in of 1000 with a fee of 100 adds
      // 1100.
      const TMoney paid = t->BuyIn() + t->EntryFee();
      // The waiting list is read through TTournament, not the interface, so an entry of another
      // type is skipped. The raw pointer is valid only while the handle t is held.
      auto* trny = dynamic_cast<TTournament*>(t.get());
      if (trny == nullptr) continue;
      TStringList waiting(trny->GetWaiting());  // name=vote|lang
      for (size_t k = 0; k < waiting.Count(); ++k) {
        std::string name = waiting.Names(k);
        // Being on the waiting list is not enough; only players who have paid add to the sum.
        if (t->PlayerPaid(name)) out[FoldCase(name)].Reg[cur] += paid;
      }
    }
  }
  return out;
}

// Without Fields the reply is just the number of accounts, and Players is not looked at. With
// Fields the command picks the columns, walks the games once if chips were asked for, takes a
// snapshot of the accounts and fills one row per account.
void AccountsList(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string fields = P.Values("Fields");
  TAPIFields f(JSON);
  if (fields.empty()) {
    f.AddRaw("Accounts", std::to_string(AccountList.Count()));
    return APIDone(P, IPText, f, Reply);
  }
  const std::string players = P.Values("Players");
  // One table for the whole walk; only the selected records are output.
  TAcctSettings s;
  // These pointers lead into s, which is reloaded for each account and must therefore outlive the
  // loop. The names list runs parallel: index k means the same column in both and in the output
  // list.
  std::vector<TAcctProp*> selected;
  std::vector<std::string> names;
  for (size_t i = 0; i < s.APIList.Count(); ++i) {
    TAcctProp* r = s.APIList.Objects(i);
    // Password is never output here, even when Fields names it.
    if (r == &s.Password || !APIFieldSelected(fields, s.APIList.Names(i))) continue;
    selected.push_back(r);
    names.push_back(s.APIList.Names(i));
  }
  auto on = [&](const TAcctProp& r) { return std::find(selected.begin(), selected.end(), &r) != selected.end(); };
  // Asking for either currency needs the whole walk, as one walk fills both. If no chip field is
  // selected, neither walk is made.
  const bool ring = on(s.RingChips) || on(s.RingChips2), reg = on(s.RegChips) || on(s.RegChips2);
  const auto inPlay = ChipsInPlay(ring, reg);
  s.SessionID.apiInclude = on(s.SessionID);  // the chips come from the map above

  // A snapshot of the accounts in key order; each is then read under its
  // own lock, and one deleted meanwhile is skipped.
  std::vector<TAccount> accounts;
  {
    // The list lock covers only the collecting of handles. Loading the accounts inside it would
    // keep the list locked for the whole output.
    DVListLock walk(AccountList);
    accounts.reserve(walk.Entries().size());
    for (const DVListEntry& e : walk.Entries()) {
      if (!players.empty() && !APIFieldSelected(players, e.Key)) continue;
      auto* a = dynamic_cast<TAccountData*>(e.Obj);
      // OpenObj takes a hold and Adopt hands it to the handle, which gives it back later. An
      // account that refuses the hold is left out.
      if (a != nullptr && a->OpenObj()) accounts.push_back(TAccount::Adopt(a));
    }
  }
  TAPIList list(JSON, names);
  long long count = 0;
  for (TAccount& a : accounts) {
    // A deleted account is killed: it takes no new hold.
    if (!a->OpenObj()) continue;
    // The hold just opened passes to live, and the snapshot's own hold is dropped at once. From
    // here the account is held through live alone, until its values are in the table.
    TAccount live = TAccount::Adopt(a.get());
    a.Release();
    s.LoadFrom(*live, true);
    live.Release();
    if (ring || reg) {
      // The map's keys are folded names, so the account's name must be folded too or the lookup
      // would miss.
      auto it = inPlay.find(FoldCase(s.Player.Value));
      const TInPlay none;
      // A player missing from the map reads the zeroed none, so all four values are rewritten on
      // each pass and no chips carry over from the previous account.
      const TInPlay& c = it == inPlay.end() ? none : it->second;
      s.RingChips.Value = CurrToText(c.Ring[0]);
      s.RingChips2.Value = CurrToText(c.Ring[1]);
      s.RegChips.Value = CurrToText(c.Reg[0]);
      s.RegChips2.Value = CurrToText(c.Reg[1]);
    }
    for (size_t k = 0; k < selected.size(); ++k) list.Add(k, selected[k]->Value, JSON && selected[k]->isStr());
    ++count;
  }
  // This counts the accounts written, after the Players filter and without those deleted
  // meanwhile, so it matches the rows.
  f.AddRaw("Accounts", std::to_string(count));
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

// ---- AccountsNotes.

// A label as the store holds it (a piece of its JSON array, escapes and
// all) decoded to its text.
std::string DecodedLabel(const std::string& Piece) {
  // The piece is wrapped into a one-element array so that the JSON reader undoes its escapes: a\"b
  // becomes a"b. If the result is not exactly one element, the piece is returned as it stands.
  TStringList one = JSONArrayToList("[\"" + Piece + "\"]", true);
  return one.Count() == 1 ? one[0] : Piece;
}

// Reads the notes into parallel lists, where one index is one note across subject, colour, chat
// and note. The notes go out as the store gives them and are marked Encrypted "Yes", which a
// caller can send back with "set".
void NotesGet(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply,
              const std::string& Name) {
  TStringList subject, color, chat, note, labels;
  const int count = PlayerData.GetNotesAPI(Name, subject, color, chat, note, labels);
  TAPIFields f(JSON);
  f.Add("Player", Name, JSON);
  f.AddRaw("Count", std::to_string(count));
  f.Add("Encrypted", "Yes", JSON);
  // The first label belongs to colour 0 and has no name.
  TAPIList labelList(JSON, {"Label"});
  // The loop starts at 1 to pass over colour 0's entry; NotesSave puts that entry back when labels
  // are sent.
  for (size_t i = 1; i < labels.Count(); ++i) labelList.Add(0, DecodedLabel(labels[i]), JSON);
  labelList.Finish(f);
  TAPIList notes(JSON, {"Subject", "Color", "Chat", "Note"});
  for (size_t i = 0; i < subject.Count(); ++i) {
    notes.Add(0, subject[i], JSON);
    notes.Add(1, color[i], JSON);
    notes.Add(2, chat[i], JSON);
    notes.Add(3, note[i], JSON);
  }
  notes.Finish(f);
  APIDone(P, IPText, f, Reply);
}

// Serves both "set" and "add". All checks on Data come before the first change to the store, so a
// request with a wrong name or uneven arrays leaves the old notes in place.
void NotesSave(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply,
               const std::string& Name, bool Replace, bool Encrypted) {
  TStringList data = JSONToList(P.ValueOf("Data"), false);
  // Data names its player as well, and this must agree with the Player parameter. Otherwise one
  // player's exported notes could be written to another by mistake.
  if (!SameText(data.Values("Player"), P.Values("Player"))) {
    APILogCommand(P, IPText);
    return APIErrorReply(JSON, "Player name mismatch in Data parameter", Reply);
  }
  const long long count = APIWholeNumber(data.ValueOf("Count"));
  TStringList cols[4];
  const char* colNames[4] = {"Subject", "Color", "Chat", "Note"};
  for (int c = 0; c < 4; ++c) cols[c] = JSONArrayToList(data.ValueOf(colNames[c]), true);
  // All four arrays must have exactly Count entries, because the save loop indexes them together.
  // A Count of 2 with two subjects but one note is refused.
  for (const TStringList& c : cols)
    if (static_cast<long long>(c.Count()) != count) {
      APILogCommand(P, IPText);
      return APIErrorReply(JSON, "Array count mismatch in Data parameter", Reply);
    }
  // Only "set" clears the old notes first; "add" leaves them and saves on top.
  if (Replace) PlayerData.DeleteNotes(Name, false);
  TStringList labels = JSONArrayToList(data.ValueOf("Label"), true);
  std::string labelText;
  if (!labels.Empty()) {
    // The caller sends labels without one for colour 0, so the blank shifts them to their colour
    // numbers. The list is then filled up to 11 entries: three labels become four with the blank,
    // and seven empty ones follow.
    labels.Insert(0, "");  // colour 0's
    while (labels.Count() < 11) labels.Add("");
    labelText = ListToJSONArray(labels, true);
  }
  // The labels leave "get" unscrambled, so they are always scrambled here.
  PlayerData.SaveNote(Name, "*labels*", "0", "Yes", labelText, true);
  for (long long i = 0; i < count; ++i) {
    const size_t k = static_cast<size_t>(i);
    // The last argument asks for scrambling. Notes that arrive encrypted are stored as they are,
    // since scrambling them again would change them.
    PlayerData.SaveNote(Name, cols[0][k], cols[1][k], cols[2][k], cols[3][k], !Encrypted);
  }
  // The notes are written behind; a caller's "Get" right after the answer
  // must read what it just set, and notes the file did not take are no Ok.
  if (!PlayerData.WriteStore().FlushAndWait(2000)) {
    LogData.AddError("API AccountsNotes error: PlayerData.db did not confirm the notes of " + Name);
    return APIErrorReply(JSON, "Server error", Reply);
  }
  TAPIFields f(JSON);
  APIDone(P, IPText, f, Reply);
}

// Checks the request, resolves the account and passes on its stored name. Encrypted is required
// only for "set" and "add"; there "yes" in any case means scrambled, and any other text that is
// not blank means plain.
void AccountsNotes(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string action = LowerCase(Trim(P.ValueOf("Action")));
  if (action.empty()) return APIErrorReply(JSON, "No Action specified", Reply);
  const std::string encrypted = LowerCase(Trim(P.ValueOf("Encrypted")));
  if ((action == "set" || action == "add") && encrypted.empty())
    return APIErrorReply(JSON, "Missing Encrypted parameter", Reply);
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown account in Player parameter", Reply);
  const std::string name = a->Player();
  // The store works by name, so the account is not held during the reading, writing or waiting
  // that follows.
  a.Release();
  if (action == "get") return NotesGet(P, IPText, JSON, Reply, name);
  if (action == "set" || action == "add")
    return NotesSave(P, IPText, JSON, Reply, name, action == "set", encrypted == "yes");
  APILogCommand(P, IPText);
  APIErrorReply(JSON, "Action parameter is invalid", Reply);
}

// ---- AccountsPassword / AccountsSessionKey / AccountsVerifyKey.

void AccountsPassword(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string pw = P.Values("PW");
  if (pw.empty()) return APIErrorReply(JSON, "Missing PW parameter", Reply);
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown player", Reply);
  const bool ok = PasswordMatches(a->PasswordHash(), pw);
  a.Release();
  TAPIFields f(JSON);
  f.Add("Verified", ok ? "Yes" : "No", JSON);
  APIDone(P, IPText, f, Reply);
}

void AccountsSessionKey(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown player", Reply);
  // Each call makes a new key and sets it on the account, then returns that same text to the
  // caller.
  const std::string key = RandomHex(10);
  a->SetSessionKey(key);
  const std::string name = a->Player();
  a.Release();
  TAPIFields f(JSON);
  f.Add("Player", name, JSON);
  f.Add("SessionKey", key, JSON);
  APIDone(P, IPText, f, Reply);
}

// Compares the key with the one of the player's live session, not with the account's session key,
// so the player must be logged in.
void AccountsVerifyKey(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  const std::string player = P.Values("Player"), key = P.Values("Key");
  if (player.empty()) return APIErrorReply(JSON, "No Player specified", Reply);
  if (key.empty()) return APIErrorReply(JSON, "No Key specified", Reply);
  auto s = FindPlayerSession(player);
  if (!s) return APIErrorReply(JSON, "Player not logged in", Reply);
  const std::string own = s->PlayerKey();
  s.Release();
  // The command is logged before the comparison, so a mismatch leaves its line in the log too.
  APILogCommand(P, IPText);
  if (!SameDigest(own, key)) return APIErrorReply(JSON, "Player key mismatch", Reply);
  APIOkReply(JSON, Reply);
}

// ---- AccountsPermission / AccountsTicket.

// What differs between the two token commands.
struct TTokenKind {
  const char* Param;  // "Permission" / "Ticket"
  bool (TAccountData::*AddFn)(std::string_view, const std::string&);
  bool (TAccountData::*DeleteFn)(std::string_view, const std::string&);
  bool Ticket;
};

// Handles query, add and remove for both kinds. The call is logged once the account is found,
// before the action is judged, so refused changes are logged as well.
void TokenCommand(const TTokenKind& K, const TStringList& P, const std::string& IPText, bool JSON,
                  std::string& Reply) {
  const std::string token = Trim(P.ValueOf(K.Param));
  const std::string kind = K.Param;
  if (token.empty()) return APIErrorReply(JSON, "No " + kind + " specified", Reply);
  const std::string action = LowerCase(Trim(P.ValueOf("Action")));
  if (action.empty()) return APIErrorReply(JSON, "No Action specified", Reply);
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown Player specified", Reply);
  APILogCommand(P, IPText);
  // The caller's Log text can reach the source of a ticket change; a permission change is recorded
  // with plain "API".
  const std::string source = K.Ticket ? APISource(P) : "API";
  TAPIFields f(JSON);
  if (action == "query") {
    if (K.Ticket) {
      // An account can hold the same ticket several times, so the query gives the number too. A
      // permission is only held or not held.
      const int n = a->HasTicket(token);
      f.Add("Query", n > 0 ? "Yes" : "No", JSON);
      f.AddRaw("Count", std::to_string(n));
    } else {
      f.Add("Query", a->HasPermission(token) ? "Yes" : "No", JSON);
    }
    // A query changes nothing, so it returns before the save and the console refresh below.
    return APIOkReply(f, Reply);
  }
  if (action == "add") {
    // The form of the token is checked only when adding. Removing needs no such check, as a token
    // that is not held is simply not found.
    if (!ValidToken(token, false)) return APIErrorReply(JSON, kind + " is invalid", Reply);
    if (!((*a).*K.AddFn)(token, source)) return APIErrorReply(JSON, kind + " already assigned", Reply);
  } else if (action == "remove") {
    if (!((*a).*K.DeleteFn)(token, source)) return APIErrorReply(JSON, kind + " not found", Reply);
  } else {
    return APIErrorReply(JSON, "Action parameter is invalid", Reply);
  }
  // Reached only after a successful add or remove, since each refusal has returned already.
  a->SaveAccount();
  const std::string name = a->Player();
  a.Release();
  AccountsGUIUpdate.QueueAdd("Ref", name);
  APIOkReply(f, Reply);
}

void AccountsPermission(const TStringList& P, const std::string& I, bool J, std::string& R) {
  static const TTokenKind kind{"Permission", &TAccountData::AddPermission, &TAccountData::DeletePermission, false};
  TokenCommand(kind, P, I, J, R);
}

void AccountsTicket(const TStringList& P, const std::string& I, bool J, std::string& R) {
  static const TTokenKind kind{"Ticket", &TAccountData::AddTicket, &TAccountData::DeleteTicket, true};
  TokenCommand(kind, P, I, J, R);
}

// ---- AccountsSearch.

void AccountsSearch(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  auto a = FindAccount(P);
  if (!a) return APIErrorReply(JSON, "Unknown player", Reply);
  const std::string name = a->Player();
  a.Release();
  // The values are column indexes into the list built next, so their order must match the order of
  // the names there.
  enum { kRingWaitName, kRingPlayName, kRingPlayChips, kTrnyRegName, kTrnyRegChips, kTrnyPlayName, kTrnyPlayTable };
  TAPIList list(JSON, {"RingWaitName", "RingPlayName", "RingPlayChips", "TrnyRegName", "TrnyRegChips",
                       "TrnyPlayName", "TrnyPlayTable"});
  int ringWait = 0, ringPlay = 0, trnyReg = 0, trnyPlay = 0;
  {
    DVObjectList& games = RingGameList();
    for (int i = 0, n = games.Count(); i < n; ++i) {
      auto g = games.GetIndexObject<TRingTableIntf>(i);
      if (!g) continue;
      const std::string id = g->GameID();
      if (g->WaitPosition(name) > 0) {
        ++ringWait;
        list.Add(kRingWaitName, id, JSON);
      }
      if (g->PlayerToSeat(name) > 0) {
        ++ringPlay;
        // The seat test gives no chip count, so the amount is picked by name from the table's
        // balance packet.
        TStringList lines(g->GetBalancePacket());
        list.Add(kRingPlayName, id, JSON);
        list.Add(kRingPlayChips, lines.Values(name), false);
      }
    }
  }
  DVObjectList& tourneys = TournamentList();
  for (int i = 0, n = tourneys.Count(); i < n; ++i) {
    auto t = tourneys.GetIndexObject<TTournamentIntf>(i);
    if (!t) continue;
    const std::string id = t->GameID();
    if (t->WaitPosition(name) > 0) {
      ++trnyReg;
      list.Add(kTrnyRegName, id, JSON);
      // A registration that is not paid yet is still listed, with 0 chips, which keeps this column
      // level with the names.
      list.Add(kTrnyRegChips, CurrToText(t->PlayerPaid(name) ? t->BuyIn() + t->EntryFee() : 0), false);
    }
    if (int table = t->IsSeated(name, 0); table > 0) {
      ++trnyPlay;
      list.Add(kTrnyPlayName, id, JSON);
      list.Add(kTrnyPlayTable, std::to_string(table), false);
    }
  }
  TAPIFields f(JSON);
  f.Add("Player", name, JSON);
  // A player counts as logged in when a session ID is found for the name.
  f.Add("LoggedIn", PlayerSessionID(name).empty() ? "No" : "Yes", JSON);
  f.AddRaw("RingWaitCount", std::to_string(ringWait));
  f.AddRaw("RingPlayCount", std::to_string(ringPlay));
  f.AddRaw("TrnyRegCount", std::to_string(trnyReg));
  f.AddRaw("TrnyPlayCount", std::to_string(trnyPlay));
  list.Finish(f);
  APIDone(P, IPText, f, Reply);
}

// ---- AccountsTransactions.

void AccountsTransactions(const TStringList& P, const std::string& IPText, bool JSON, std::string& Reply) {
  std::string start = P.Values("DateStart"), end = P.Values("DateEnd");
  // Missing dates become bounds that sort, as text, before and after any real date in this layout,
  // so either end can be left open.
  if (start.empty()) start = "0000-00-00 00:00:00";
  if (end.empty()) end = "9999-99-99 99:99:99";
  std::string cols[6];
  const int count = PlayerData.GetTransactions(start, end, Trim(P.ValueOf("Player")), P.Values("UTC") == "Yes",
                                               cols[0], cols[1], cols[2], cols[3], cols[4], cols[5]);
  static const char* const kNames[6] = {"Date", "Player", "Currency", "Change", "Balance", "Source"};
  TAPIFields f(JSON);
  f.AddRaw("Count", std::to_string(count));
  if (JSON) {
    // The columns arrive as finished JSON arrays and go out unchanged. An empty text would break
    // the JSON reply, so it is sent as an empty array.
    for (int c = 0; c < 6; ++c) f.AddRaw(kNames[c], cols[c].empty() ? "[]" : cols[c]);
  } else {
    TStringList lists[6];
    for (int c = 0; c < 6; ++c) lists[c] = JSONArrayToList(cols[c], true);
    TAPIList list(false, {kNames, kNames + 6});
    for (size_t i = 0; i < lists[0].Count(); ++i)
      for (size_t c = 0; c < 6; ++c) list.Add(c, i < lists[c].Count() ? lists[c][i] : "", false);
    list.Finish(f);
  }
  APIDone(P, IPText, f, Reply);
}

}  // namespace

// Each name must be spelled as in the command table: SetAPIHandler ignores an unknown one and its
// result is not looked at here.
void RegisterAPIAccounts() {
  SetAPIHandler("AccountsAdd", AccountsAdd);
  SetAPIHandler("AccountsDecBalance", AccountsDecBalance);
  SetAPIHandler("AccountsDecBalance2", AccountsDecBalance2);
  SetAPIHandler("AccountsDelete", AccountsDelete);
  SetAPIHandler("AccountsEdit", AccountsEdit);
  SetAPIHandler("AccountsGet", AccountsGet);
  SetAPIHandler("AccountsIncBalance", AccountsIncBalance);
  SetAPIHandler("AccountsIncBalance2", AccountsIncBalance2);
  SetAPIHandler("AccountsList", AccountsList);
  SetAPIHandler("AccountsNotes", AccountsNotes);
  SetAPIHandler("AccountsPassword", AccountsPassword);
  SetAPIHandler("AccountsPermission", AccountsPermission);
  SetAPIHandler("AccountsSearch", AccountsSearch);
  SetAPIHandler("AccountsSessionKey", AccountsSessionKey);
  SetAPIHandler("AccountsTicket", AccountsTicket);
  SetAPIHandler("AccountsTransactions", AccountsTransactions);
  SetAPIHandler("AccountsVerifyKey", AccountsVerifyKey);
}
