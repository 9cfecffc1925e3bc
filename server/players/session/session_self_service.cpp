// The thirteen account self-service handlers: create and change an account,
// mail validation and password-reset codes, show balances, tickets,
// permissions and transactions, reset a play-money balance, transfer chips,
// self-suspend, and store notes and client settings.
//
// Money: every move pairs the player's side with its counterpart (a reset
// with the house Master balance, a transfer with the recipient), and the
// amount is always taken before it is given, so two requests racing on one
// balance cannot both spend it. Mail leaves through the mail queue: no
// handler waits for an SMTP server, and its answer follows the send.
//
// A form that changes Accounts.db is answered once the file holds the
// change (or "Server error" when it never will): these handlers run on the
// forms' own pool (FormWorkers), which may wait for the writer for as long
// as another process holds the file, never on a loop or the front's pool.
#include <cctype>

#include "platform/threads/blocking_check.h"
#include "server/core/callbacks.h"
#include "server/core/clock.h"
#include "server/core/currency_rules.h"
#include "server/core/event_log.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/money.h"
#include "server/core/new_account.h"
#include "server/core/chat_filters.h"
#include "server/core/random_source.h"
#include "server/core/settings_table.h"
#include "server/core/xml_text.h"
#include "server/players/accounts/account_data.h"
#include "server/players/accounts/account_hooks.h"
#include "server/players/accounts/account_props.h"
#include "server/players/accounts/accounts_db.h"
#include "server/players/accounts/house_accounts.h"
#include "server/players/accounts/money_move.h"
#include "server/players/front/client_address.h"
#include "server/players/session/protocol_internal.h"
#include "server/players/session/registration_pace.h"
#include "server/players/session/session_rules.h"
#include "server/players/stores/mail_queue.h"
#include "server/players/stores/player_data_db.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

namespace protocol {

namespace {

using Acct = DVHandle<TAccountData>;

Acct FindAccount(const std::string& Player) { return AccountList.GetKeyObject<TAccountData>(Player); }

bool PlainChips(bool Primary) {
  return Trim((Primary ? Setting::FormatPrimary : Setting::FormatSecondary).sValue()) == "%1%";
}

const TSysVar* kCustomFields[5] = {&Setting::CustomField1, &Setting::CustomField2, &Setting::CustomField3,
                                   &Setting::CustomField4, &Setting::CustomField5};

bool CustomOn(int i) { return !Trim(kCustomFields[i]->sValue()).empty(); }

// The client's account form, read once: the values go into the account only
// after every check passed.
struct TAccountForm {
  std::string Player, RealName, Hash, Location, Email, Gender, Custom[5];
  int Avatar = -1;
  bool HasHash = false;

  explicit TAccountForm(const TStringList& P) {
    Player = P.Values("Player");
    RealName = Trim(P.Values("RealName"));
    HasHash = P.HasName("Hash");
    Hash = P.Values("Hash");
    Location = Trim(P.Values("Location"));
    Email = Trim(P.Values("Email"));
    Gender = P.Values("Gender");
    for (int i = 0; i < 5; ++i) Custom[i] = P.Values("Custom" + std::to_string(i + 1));
    Avatar = IntOr(P.Values("Avatar"), -1);
  }

  // The column of the first value holding CR or LF, or "".
  std::string LineBreakColumn() const {
    const std::pair<const char*, const std::string*> cols[] = {
        {"Player", &Player},     {"RealName", &RealName}, {"PasswordHash", &Hash}, {"Location", &Location},
        {"Email", &Email},       {"Gender", &Gender},     {"Custom1", &Custom[0]}, {"Custom2", &Custom[1]},
        {"Custom3", &Custom[2]}, {"Custom4", &Custom[3]}, {"Custom5", &Custom[4]}};
    for (const auto& [name, value] : cols)
      if (HasLineBreak(*value)) return name;
    return "";
  }
};

// The checks shared by NewAccount and ChangeAccount, first failure wins.
std::string ValidateForm(const TAccountForm& F, const std::string& Player, const std::string& Hash,
                         bool CheckName, int Lang) {
  if (std::string col = F.LineBreakColumn(); !col.empty()) return "Invalid line terminator character in " + col;
  if (std::string e = ValidateNewAccount(Player, Hash, F.Email, Lang, CheckName); !e.empty()) return e;
  // Only a stored hash may replace the password: anything else would lock
  // the player out or corrupt the row.
  if (!StoredHashForm(Hash)) return LangText(lkAccountBadPW, Lang);
  if (CheckName && NameIsFiltered(Player)) return LangText(lkAccountBadName, Lang);
  if (NameIsFiltered(F.RealName)) return LangText(lkAccountBadRealName, Lang);
  if (NameIsFiltered(F.Location)) return LangText(lkAccountBadLocation, Lang);
  if (!Setting::AllowDupeEmails.bValue() && EmailInUse(F.Email, Player))
    return LangText(lkAccountDupeEmail, Lang, {F.Email});
  if (CheckName && AccountList.IsObject(Player)) return LangText(lkAccountDupeName, Lang, {Player});
  return "";
}

// Whom the per-address limits (the mail queue's share, the pace of new
// accounts) count a request by: its address, an IPv6 one by its /64.
std::string Requester(const TSessionPort& S) { return AddressKey(S.IP()); }

// Queues a code mail and returns at once: the mail sender sends it, then
// logs the outcome and answers the session (found again by its ID, if it is
// still there) with SentText, or with ValCodeError and the error line. A
// queue that refuses (the address's share or the whole queue is full) is a
// failure told at once (the queue counts its refusals in the error log).
// With a Slot the mail takes the place reserved for it.
void MailCode(TSessionPort& S, const std::string& To, const std::string& Subject, const std::string& Body,
              const std::string& What, const std::string& Name, const std::string& SentText,
              TMailQueue::TSlot Slot = {}) {
  const std::string id = S.ID(), title = Text(lkDialogMessage, S), errorText = Text(lkValCodeError, S);
  auto failed = [What, Name, To](const std::string& error) {
    LogData.AddError("Email failure (" + error + ") sending " + What + " to " + Name + " at " + To);
  };
  auto answer = [id, title](const std::string& text) {
    for (const auto& s : ProtocolWorld().SessionSnapshot())
      if (s->ID() == id) return s->SendMessage(title, text, "", "");
  };
  auto done = [=](const std::string& error) {
    if (!error.empty()) {
      failed(error);
      return answer(errorText);
    }
    std::string event = What;
    event[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(event[0])));
    AcctEvent("Account", event + " emailed to " + Name + " at " + To);
    answer(SentText);
  };
  const bool queued = Slot ? QueueMail(std::move(Slot), To, Subject, Body, std::move(done))
                           : QueueMail(Requester(S), To, Subject, Body, std::move(done));
  if (!queued) Message(S, errorText);
}

std::string Site() { return Setting::SiteName.sValue(); }

constexpr const char* kServerError = "Server error";

}  // namespace

void Balance(TSessionPort& S, TStringList&) {
  if (!LoggedIn(S)) return;
  auto a = FindAccount(S.Player());
  if (!a) return;
  TMoney av = a->Balance(), av2 = a->Balance2();
  a.Release();
  TMoney ip = ProtocolWorld().RingGamesInPlay(S.Player(), true);
  TMoney ip2 = ProtocolWorld().RingGamesInPlay(S.Player(), false);
  TStringList p;
  PacketAddText(p, "Command", "Balance");
  p.AddPair("Available", CurrToText(av));
  p.AddPair("Available2", CurrToText(av2));
  p.AddPair("InPlay", CurrToText(ip));
  p.AddPair("InPlay2", CurrToText(ip2));
  p.AddPair("Total", CurrToText(av + ip));
  p.AddPair("Total2", CurrToText(av2 + ip2));
  S.SendPacket(p);
}

void BalanceReset(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const bool primary = YesNoToBool(P.Values("Primary"), true);
  const bool allowed = (primary ? Setting::AllowBalanceResets : Setting::AllowBalanceResets2).bValue();
  const int interval = (primary ? Setting::BalanceReset : Setting::BalanceReset2).iValue();
  const TSysVar& startVar = primary ? Setting::BalanceStarting : Setting::BalanceStarting2;
  const TMoney starting = startVar.cValue();
  const std::string player = S.Player();
  if (!allowed) return Message(S, Text(lkBalanceResetsDisabled, S));
  auto& W = ProtocolWorld();
  for (const auto& id : W.RingIDs()) {
    auto r = W.Ring(id);
    if (r && r->Primary == primary && W.RingPlayerToSeat(id, player) > 0)
      return Message(S, Text(lkBalanceResetsExitRing, S));
  }
  for (const auto& id : W.TourneyIDs()) {
    auto t = W.Tourney(id);
    if (!t || t->Primary != primary || t->BuyIn <= 0) continue;
    if (W.TourneyWaitPosition(id, player) > 0) return Message(S, Text(lkBalanceResetsUnregTrny, S));
    if (!W.TourneySeatedTable(id, player).empty()) return Message(S, Text(lkBalanceResetsFinishTrny, S));
  }
  auto a = FindAccount(player);
  if (!a) return;
  TDateTime last;
  if (TryTextToDateTime(primary ? a->LastReset() : a->LastReset2(), last) &&
      last + std::chrono::minutes(interval) > WallNow()) {
    int d, h, m;
    IntervalParts(interval, d, h, m);
    return Message(S, Text(lkBalanceResetsRequests, S, {std::to_string(d), std::to_string(h), std::to_string(m)}));
  }
  if ((primary ? a->Balance() : a->Balance2()) >= starting)
    return Message(S, Text(lkBalanceResetsStarting, S, {FormatMoney(primary, starting)}));
  // The new balance, its time and the house's counter-move land in one
  // transaction: the time is in the row the booking writes.
  const std::string before = primary ? a->LastReset() : a->LastReset2();
  auto setLast = [&](const std::string& t) { primary ? a->SetLastReset(t) : a->SetLastReset2(t); };
  setLast(DateTimeText(16, WallNow()));
  bool stored = false;
  SetBalanceAgainst(*a, !primary, starting, primary ? hbMaster : hbMaster2, "Reset", "Reset " + player, &stored,
                    /*Durable=*/true);
  if (!stored) {
    setLast(before);
    return Message(S, kServerError);
  }
  a.Release();
  AccountsGUIUpdate.QueueAdd("Ref", player);
  AcctEvent("Account", std::string(primary ? "Balance" : "Balance2") + " for " + player + " reset to " +
                           startVar.sValue());
  Message(S, Text(lkBalanceResetsComplete, S, {FormatMoney(primary, starting)}));
}

void NewAccount(TSessionPort& S, TStringList& P) {
  if (!Setting::AllowNewAccounts.bValue()) return S.SendLoginError(Text(lkAccountNoNew, S));
  if (LoggedIn(S)) return S.SendLoginError(Text(lkAccountLogged, S, {S.Player()}));
  TAccountForm f(P);
  if (std::string e = ValidateForm(f, f.Player, f.Hash, true, S.Language()); !e.empty())
    return S.SendLoginError(e);
  // Accounts from one address come at a person's pace, never a loop's.
  if (!RegistrationPace().TryTake(Requester(S))) return S.SendLoginError(Text(lkAccountNoNew, S));

  auto* a = new TAccountData(f.Player);
  {
    TAcctSettings s;
    s.Player.Value = f.Player;
    s.RealName.Value = f.RealName;
    s.PasswordHash.Value = f.Hash;
    s.Location.Value = f.Location;
    s.Avatar.Value = std::to_string(f.Avatar);
    s.Gender.Value = f.Gender;
    s.Email.Value = f.Email;
    TAcctProp* custom[5] = {&s.Custom1, &s.Custom2, &s.Custom3, &s.Custom4, &s.Custom5};
    for (int i = 0; i < 5; ++i)
      if (CustomOn(i)) custom[i]->Value = f.Custom[i];
    s.LastReset.Value = DateTimeText(16, WallNow());
    if (!AccountList.AddKeyObject(f.Player, a)) {
      // Another client took the name between the check and here.
      delete a;
      return S.SendLoginError(Text(lkAccountDupeName, S, {f.Player}));
    }
    auto held = AccountList.OpenObject(a);
    if (!held) return;
    // The row and its starting balances in one commit, answered once stored.
    if (!s.SaveTo(*a, true, "New", "", /*Durable=*/true)) {
      AccountList.RemoveObject(a);
      LogData.AddError("Account " + f.Player + " not created: Accounts.db did not take it");
      return S.SendLoginError(kServerError);
    }
    AcctEvent("Account", "New account created for " + f.Player);
  }
  if (Setting::CallbackEnable.bValue() && Setting::CallbackNewAccount.bValue())
    AcctCallback(std::move(TCallbackEvent("NewAccount").Add("Player", f.Player).Add("Source", "Client")));
  S.SendValidation();
  Message(S, Text(lkAccountCreated, S, {f.Player}));
  AccountsGUIUpdate.QueueAdd("Add", f.Player);

  if (Setting::ValidateEmails.bValue()) {
    auto acct = FindAccount(f.Player);
    if (!acct) return;
    const std::string code = RandomHex(4);
    acct->SetValCode(code);
    const bool stored = AccountsManager.StoreAccount(*acct);
    acct.Release();
    if (!stored) return Message(S, kServerError);  // a code the file does not hold would not work
    MailCode(S, f.Email, Site() + " - " + f.Player + " " + Text(lkValCodeSubject, S),
             Text(lkValCodeActivate, S, {code}), "validation code", f.Player, Text(lkValCodeSent, S));
  }
}

void ChangeAccount(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string player = S.Player();
  if (!Setting::AllowAccountChanges.bValue()) return Message(S, Text(lkAccountDisabled, S));
  auto a = FindAccount(player);
  if (!a) return Message(S, Text(lkMessageUnknownPlayer, S, {XMLEscape(player)}));
  TAccountForm f(P);
  f.Player = "";  // the name never changes here
  const std::string hash = f.HasHash ? f.Hash : a->PasswordHash();
  if (std::string e = ValidateForm(f, player, hash, false, S.Language()); !e.empty()) return Message(S, e);
  S.SendValidation();
  if (Setting::RealNameEnable.bValue()) a->SetRealName(FirstCodePoints(f.RealName, 50));
  if (f.HasHash) a->SetPasswordHash(f.Hash);
  if (Setting::LocationEnable.bValue()) a->SetLocation(FirstCodePoints(f.Location, 50));
  if (Setting::GenderEnable.bValue()) a->SetGender(f.Gender.empty() ? "Unspecified" : f.Gender);
  a->SetAvatar(f.Avatar);
  for (int i = 0; i < 5; ++i)
    if (CustomOn(i)) a->SetCustom(i + 1, FirstCodePoints(f.Custom[i], 100));
  const bool emailChanged = !f.Email.empty() && !SameText(f.Email, a->Email());
  if (!f.Email.empty()) a->SetEmail(f.Email);
  const std::string code = emailChanged && Setting::ValidateEmails.bValue() ? RandomHex(4) : "";
  if (!code.empty()) a->SetValCode(code);
  const bool stored = AccountsManager.StoreAccount(*a);
  a.Release();
  if (!stored) return Message(S, kServerError);
  if (!code.empty()) {
    MailCode(S, f.Email, Site() + " - " + Text(lkValCodeSubject, S), Text(lkValCodeReactivate, S, {code}),
             "validation code", player, Text(lkValCodeNew, S, {f.Email}));
  } else {
    Message(S, Text(lkAccountUpdated, S));
  }
  AccountsGUIUpdate.QueueAdd("Ref", player);
}

void ResendValCode(TSessionPort& S, TStringList& P) {
  // Only with e-mail validation on: otherwise anybody could skip it.
  if (!Setting::ValidateEmails.bValue()) return Message(S, Text(lkValCodeDisabled, S));
  const std::string name = P.Values("Player");
  auto a = FindAccount(name);
  if (!a) return Message(S, Text(lkMessageUnknownPlayer, S, {XMLEscape(name)}));
  const std::string code = a->ValCode(), email = a->Email(), player = a->Player();
  a.Release();
  if (code.empty()) return Message(S, Text(lkValCodeBlank, S));
  MailCode(S, email, Site() + " - " + Text(lkValCodeSubject, S), Text(lkValCodeActivate, S, {code}),
           "validation code", player, Text(lkValCodeSent, S));
}

void ResetPassword(TSessionPort& S, TStringList& P) {
  if (!Setting::AllowPasswordRecovery.bValue()) return Message(S, Text(lkValCodeDisabled2, S));
  const std::string name = P.Values("Player");
  auto a = FindAccount(name);
  if (!a) return Message(S, Text(lkMessageUnknownPlayer, S, {XMLEscape(name)}));
  // The mail's place first: a reset whose mail would be refused leaves the
  // code mailed earlier working.
  TMailQueue::TSlot slot = MailQueue().Reserve(Requester(S));
  if (!slot) return Message(S, Text(lkValCodeError, S));
  const std::string code = "P" + RandomHex(4);
  const std::string before = a->ValCode();
  a->SetValCode(code);
  const std::string email = a->Email(), player = a->Player();
  const bool stored = AccountsManager.StoreAccount(*a);
  if (!stored) a->SetValCode(before);  // the file keeps the old code: so does the account
  a.Release();
  if (!stored) return Message(S, kServerError);
  MailCode(S, email, Site() + " - " + Text(lkValCodeSubject2, S), Text(lkValCodeActivate2, S, {code}),
           "password change code", player, Text(lkValCodeSent2, S), std::move(slot));
}

void Permissions(TSessionPort& S, TStringList&) {
  if (!LoggedIn(S) || !Setting::PermissionsMenu.bValue()) return;
  auto a = FindAccount(S.Player());
  if (!a) return;
  std::string perms = a->Permissions();
  if (Trim(perms).empty()) perms = Text(lkMessageNoPerm, S);
  S.SendMessage(Text(lkMessageYourPerm, S), perms, "", "");
}

void Tickets(TSessionPort& S, TStringList&) {
  if (!LoggedIn(S) || !Setting::TicketsMenu.bValue()) return;
  auto a = FindAccount(S.Player());
  if (!a) return;
  std::string text = TicketsText(a->Tickets());
  if (text.empty()) text = Text(lkMessageNoTickets, S);
  S.SendMessage(Text(lkMessageYourTickets, S), text, "", "");
}

void Suspend(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S) || !Setting::AllowSuspend.bValue()) return;
  const int minutes = IntOr(P.Values("Minutes"), -1);
  const std::string until = SuspendUntilText(minutes, WallNow());
  if (until.empty()) return;
  const std::string player = S.Player();
  auto a = FindAccount(player);
  if (!a) return;
  a->SetSuspend(until);
  const bool stored = AccountsManager.StoreAccount(*a);
  a.Release();
  if (!stored) return Message(S, kServerError);
  Message(S, Text(minutes == 0 ? lkSuspendCleared : lkSuspendNotice, S));
  AccountsGUIUpdate.QueueAdd("Ref", player);
  AcctEvent("Account", player + " self-suspends account to " + until);
}

void Transactions(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const int days = ClampDays(IntOr(P.Values("Days"), 1));
  const TDateTime now = WallNow();
  std::string date, player, currency, change, balance, source;
  int count = PlayerData.GetTransactions(DateTimeText(19, now - std::chrono::hours(24) * days),
                                         DateTimeText(19, now), S.Player(), true, date, player, currency, change,
                                         balance, source);
  TStringList p;
  PacketAddText(p, "Command", "Transactions");
  p.AddPair("Count", std::to_string(count));
  p.AddPair("Date", date.empty() ? "[]" : date);
  p.AddPair("Currency", currency.empty() ? "[]" : currency);
  p.AddPair("Change", change.empty() ? "[]" : change);
  p.AddPair("Balance", balance.empty() ? "[]" : balance);
  p.AddPair("Source", source.empty() ? "[]" : source);
  S.SendPacket(p);
}

void Transfer(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string action = P.Values("Action");
  if (action != "Confirm" && action != "Finish") return;
  const bool primary = YesNoToBool(P.Values("Primary"), true);
  const TMoney amount = TextToCurr(P.Values("Amount"), 0);
  const std::string recipientName = P.Values("Recipient");
  const std::string player = S.Player();
  if (!TransfersAllowed(primary)) return Message(S, Text(lkTransferDisabled, S));
  if (SameText(recipientName, player)) return Message(S, Text(lkTransferYourself, S));
  if (amount <= 0) return Message(S, Text(lkTransferInvalid, S));
  auto from = FindAccount(player);
  if (!from) return Message(S, Text(lkTransferNoAccount, S, {player}));
  if (!(primary ? from->ChipsTransfer() : from->ChipsTransfer2())) return Message(S, Text(lkTransferDisabledAcct, S));
  if ((primary ? from->Balance() : from->Balance2()) < amount) return Message(S, Text(lkTransferExceeds, S));
  auto to = FindAccount(recipientName);
  if (!to) return Message(S, Text(lkTransferNoAccount, S, {recipientName}));
  if (!(primary ? to->ChipsAccept() : to->ChipsAccept2()))
    return Message(S, Text(lkTransferDisabledRecip, S, {recipientName}));
  const std::string recipient = to->Player();

  if (action == "Confirm") {
    TStringList p;
    PacketAddText(p, "Command", "Transfer");
    p.AddPair("Amount", CurrToText(amount));
    PacketAddText(p, "Primary", BoolToYesNo(primary));
    PacketAddText(p, "Recipient", recipientName);
    const std::string real = Setting::ClientRealNames.bValue() ? to->RealName() : "";
    PacketAddText(p, "Message", Text(PlainChips(primary) ? lkTransferPrompt : lkTransferPromptCur, S,
                                     {FormatMoney(primary, amount), recipientName, real, to->Location()}));
    return S.SendPacket(p);
  }

  // Finish: the whole amount or nothing (a balance spent since the check
  // moves nothing), taken before it is credited.
  bool stored = true;
  const TMoney taken = TransferBalance(*from, *to, !primary, amount, negSkip, "Transfer to " + recipient,
                                       "Transfer from " + player, &stored, /*Durable=*/true);
  if (!stored) return Message(S, kServerError);
  if (taken < amount) return Message(S, Text(lkTransferExceeds, S));
  from.Release();
  to.Release();
  std::string event = player + " transfers " + CurrToText(amount) + " to " + recipientName;
  if (Setting::SecondaryCurrency.bValue()) event += primary ? " (Primary)" : " (Secondary)";
  AcctEvent("Account", event);
  const int rl = [&] {
    auto rs = ProtocolWorld().PlayerSession(recipient, "");
    return rs ? rs->Language() : S.Language();
  }();
  ProtocolWorld().SendPlayerMessage(
      recipient, LangText(lkDialogMessage, rl),
      LangText(PlainChips(primary) ? lkTransferReceived : lkTransferReceivedCur, rl,
               {player, FormatMoney(primary, amount)}));
  Message(S, Text(lkTransferComplete, S));
}

void PlayerNote(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  const std::string subject = P.Values("Subject");
  if (subject != "*labels*" && !AccountList.IsObject(subject)) return;
  PlayerData.SaveNote(S.Player(), subject, NoteColor(IntOr(P.Values("Color"), 0)), NoteChat(P.Values("Chat")),
                      FirstCodePoints(P.Values("Note"), 250), true);
  AcctEvent("Account", S.Player() + " saved a player note");
}

void PlayerSettings(TSessionPort& S, TStringList& P) {
  if (!LoggedIn(S)) return;
  TStringList lines = S.ClientSettings();
  TStringList incoming = JSONToList(P.Values("Settings"), true);
  for (size_t i = 0; i < incoming.Count(); ++i) {
    std::string name = incoming.Names(i);
    if (name.empty()) continue;
    int at = lines.IndexOfName(name);
    std::string line = name + "=" + incoming.ValueFromIndex(i);
    if (at >= 0) lines[at] = line;
    else lines.Add(line);
  }
  S.SetClientSettings(lines);
  std::string json = "{";
  for (size_t i = 0; i < lines.Count(); ++i) {
    if (i > 0) json += ',';
    json += JSONEscape(lines.NameView(i));
    json += ':';
    json += lines.ValueView(i);
  }
  json += '}';
  PlayerData.SaveSettings(S.Player(), json);
}

}  // namespace protocol
