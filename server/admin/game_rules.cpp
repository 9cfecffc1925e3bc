// The rules shared by the console and the HTTP API (game_rules.h).
#include "server/admin/game_rules.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "server/core/clock.h"
#include "server/core/dv_object_list.h"
#include "server/core/event_log.h"
#include "server/core/game_server.h"
#include "server/core/time_text.h"
#include "server/core/gui_update.h"
#include "server/core/language_table.h"
#include "server/core/settings_table.h"
#include "server/core/store.h"
#include "server/core/timer_threads.h"
#include "server/core/tournament_services.h"
#include "server/players/accounts/account_data.h"
#include "server/players/session/table_command.h"
#include "server/players/session/table_packets.h"
#include "server/ring/ring_games_db.h"
#include "server/ring/ring_settings.h"
#include "server/ring/ring_table.h"
#include "server/tournaments/tournament.h"
#include "server/tournaments/tournaments_db.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_settings.h"
#include "shared/text_case.h"

namespace {

// Both families' rename rule. Re-filed first: a name that another edit took
// meanwhile leaves the object and both rows as they were (two objects saved
// under one name would leave one row for both). The new row goes before the
// old row's delete, so should the delete fail the object still has a row.
template <class TObj, class TSave, class TWrite, class TRemove>
std::string StoreGameEdit(TObj& Obj, DVObjectList& List, const std::string& ID, const std::string& OldID,
                          bool* Taken, TSave Save, TWrite Write, TRemove Remove) {
  // The test is exact, so a change of case alone is re-filed too. From "Omaha" to "omaha" the
  // object is filed anew here, but the SameText test further down skips the delete, which would
  // otherwise take the row just written.
  if (ID != OldID && !List.ResortObject(&Obj, ID)) {
    if (Taken) *Taken = true;
    return ID + " already exists";
  }
  // From here the object carries the new settings whatever the store answers; nothing below rolls
  // them back.
  Save();
  std::string error = Write();
  // A failed write skips the delete, so the old row stays as the one the store still has.
  if (error.empty() && !SameText(ID, OldID)) error = Remove();
  // Runs after a store error as well, because the packets must describe the object as it now is,
  // not the row.
  Obj.UpdatePackets();
  return error;
}

}  // namespace

std::string StoreRingGameEdit(TRingGame& Game, const TRingSettings& Settings, const std::string& OldID,
                              const std::string& Source, bool* Taken) {
  // A reference into Settings, also captured by the lambdas; that holds because StoreGameEdit runs
  // them before it returns and keeps none.
  const std::string& id = Settings.GameID.Value;
  return StoreGameEdit(
      Game, RingGameList(), id, OldID, Taken, [&] { Settings.SaveTo(Game); },
      [&] { return WriteRingGameRow(id, Settings.ToJSON()); }, [&] { return RemoveRingGameRow(OldID, Source); });
}

std::string StoreTournamentEdit(TTournament& Trny, const TTrnySettings& Settings, const std::string& OldID,
                                const std::string& Source, bool* Taken) {
  const std::string& id = Settings.GameID.Value;
  // Same sequence as for a ring game; only the list, the row's writer and the row's delete differ,
  // so a change to the order of steps belongs in StoreGameEdit.
  return StoreGameEdit(
      Trny, TournamentList(), id, OldID, Taken, [&] { Settings.SaveTo(Trny); },
      [&] { return WriteGameRow(TournamentsStore(), id, Settings.SettingsJSON()); },
      [&] { return RemoveTournamentRow(OldID, Source); });
}

void AnnounceGameEdit(TGUIUpdate& Queue, const std::string& OldID, const std::string& NewID,
                      const std::string& Source) {
  std::string text;
  // Compared with case, so "Omaha" to "omaha" counts as a rename and queues "Del" and "Add", in
  // that order, rather than "Ref".
  if (NewID != OldID) {
    Queue.QueueAdd("Del", OldID);
    Queue.QueueAdd("Add", NewID);
    text = NewID + " created from " + OldID;
  } else {
    Queue.QueueAdd("Ref", NewID);
    text = NewID + " edited";
  }
  LogData.AddEvent("Table", text + " (" + Source + ")");
}

namespace {

// Posts a dealer line at one ring table under the reserved system name, then sends the table's
// banners. Message and sender are both looked up by language key, each into its own array.
void SystemChat(const std::string& Table, TLangKey Text) {
  TLangTexts texts, names;
  LangVarToArray(texts, Text);
  LangVarToArray(names, lkReservedSystem);
  SendChat(Table, "R", Setting::ChatColorSystem.sValue(), false, texts, names, "");
  SendTableBanners(Table, "R");
}

// A front's text with "{}" replaced by the game's name.
std::string Worded(std::string_view Text, const std::string& Name) {
  // Works on a copy, since the text tables are constant. "Ring game is paused: {}" with "Omaha"
  // gives "Ring game is paused: Omaha"; a text without the mark, as in the API's rows, comes back
  // unchanged.
  std::string out(Text);
  // Only the first mark is replaced, and the result is not searched again, so a name that itself
  // contains "{}" stays whole.
  if (size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, Name);
  return out;
}

// The values index the columns of kRingTexts, so a new one needs a text at the same position in
// both rows. A text left out at a row's end would be empty, which callers of RingGameAction take
// for success.
enum TRingRefusal {
  rrNone, rrSecondary, rrClosing, rrPaused, rrRunning, rrOffline, rrClosingNow, rrClosingAfterHand,
  rrNotWaiting, rrNotRunning, rrAlreadyPaused, rrNotPaused, rrCount
};

// Per front (TAdminFront order), per refusal.
constexpr std::string_view kRingTexts[2][rrCount] = {
    {"", "Secondary currency setting not enabled for {}", "Ring game is closing: {}", "Ring game is paused: {}",
     "Ring game is already running: {}", "Ring game {} is already offline", "Ring game {} is already closing",
     "Ring game {} is already closing after current hand", "Ring game is not in wait mode: {}",
     "Ring game is not running: {}", "Ring game is already paused: {}", "Ring game is not paused: {}"},
    {"", "Secondary currency setting not enabled", "Ring game is closing", "Ring game is paused",
     "Ring game is already running", "Ring game is already offline", "Ring game is already closing.",
     "Ring game is already closing after current hand", "Ring game is not in wait mode", "Ring game is not running",
     "Ring game is already paused", "Ring game is not paused"}};

// The refusal for the status as it stands, rrNone when the action may go on.
TRingRefusal Refusal(TRingAction Action, TRingStatus S, bool Primary, TAdminFront Front) {
  // Decides only and changes nothing, so RingGameAction can ask again on each pass with a fresh
  // status.
  switch (Action) {
    case TRingAction::Online:
      // The currency is tested before the status, so a table in the secondary currency gets this
      // refusal even while it is closing or running.
      if (!Primary && !Setting::SecondaryCurrency.bValue()) return rrSecondary;
      if (S == rsCloseNow || S == rsCloseHand) return rrClosing;
      if (S == rsPaused) return rrPaused;
      // For the console a waiting table passes and goes on to StartGame; only the API is told it
      // is already running.
      if (S == rsRunning || (S == rsWaiting && Front == TAdminFront::API)) return rrRunning;
      return rrNone;
    case TRingAction::OfflineNow:
    case TRingAction::OfflineAfter:
      if (S == rsClosed) return rrOffline;
      if (S == rsCloseNow) return rrClosingNow;
      // A close after the hand can still be hastened: with rsCloseHand, OfflineNow passes and only
      // a second OfflineAfter is refused.
      if (S == rsCloseHand && Action == TRingAction::OfflineAfter) return rrClosingAfterHand;
      return rrNone;
    case TRingAction::Start:
      return S == rsWaiting ? rrNone : rrNotWaiting;
    case TRingAction::PauseNow:
    case TRingAction::PauseAfter:
      if (S == rsClosed) return rrNotRunning;
      if (S == rsCloseNow) return rrClosing;
      if (S == rsPaused) return rrAlreadyPaused;
      return rrNone;
    case TRingAction::Resume:
      return S == rsPaused ? rrNone : rrNotPaused;
  }
  // Reached only by a value outside the enum; each named action returns inside the switch.
  return rrNone;
}

}  // namespace

namespace {

// Built on first use, so it is ready whichever thread asks first. It is recursive because a caller
// may already hold the status hold when it calls RingGameAction or TournamentAction, which take it
// again.
std::recursive_mutex& StatusHoldMutex() {
  static std::recursive_mutex m;
  return m;
}

// Atomic because it is changed before the mutex is owned and read without it.
std::atomic<int> statusHoldWaiters{0};

}  // namespace

TAdminStatusHold::TAdminStatusHold() {
  // Counted up before the lock and down once it is owned, so the holder itself is not in the
  // count. With one thread inside and two blocked, Waiting answers 2.
  ++statusHoldWaiters;
  StatusHoldMutex().lock();
  --statusHoldWaiters;
}
TAdminStatusHold::~TAdminStatusHold() { StatusHoldMutex().unlock(); }
// A snapshot taken without the mutex; it may be out of date as soon as it is returned.
int TAdminStatusHold::Waiting() { return statusHoldWaiters.load(); }

// Reads the status, asks Refusal, then acts, all under the status hold. The hold keeps other
// administrators out but not the table's own thread, which is why the changes to running and
// paused go through compare-and-set and start over when they lose.
std::string RingGameAction(TRingGame& Game, TRingAction Action, const std::string& Source, TAdminFront Front) {
  TAdminStatusHold hold;
  const std::string name = Game.GameID();
  const bool primary = Game.PrimaryCurrency();
  TLangKey chat = lkDealerGameRestarted;
  // Each pass tests the status as it stands; a change of the table's own
  // thread between the test and the set sends the loop round again.
  for (;;) {
    const TRingStatus s = Game.GameStatus();
    // The original Action is tested, not the adjusted one below; both pauses share one set of
    // refusals, so the swap cannot get past a check.
    if (TRingRefusal r = Refusal(Action, s, primary, Front); r != rrNone)
      return Worded(kRingTexts[static_cast<int>(Front)][r], name);
    TRingAction act = Action;
    // With the API a waiting table keeps its status and only gets the pause flag; the console
    // pauses it at once.
    if (act == TRingAction::PauseNow && s == rsWaiting && Front == TAdminFront::API) act = TRingAction::PauseAfter;
    switch (act) {
      case TRingAction::Online:
        Game.StartGame(Source);
        break;
      case TRingAction::OfflineNow:
        // The two closes return directly and so skip the "Ref" queued after the switch.
        Game.StopGameNow(Source);
        return "";
      case TRingAction::OfflineAfter:
        Game.StopGameAfterHand(Source);
        return "";
      case TRingAction::PauseAfter:
        Game.SetPauseAfter(true);
        break;
      case TRingAction::Start:
      case TRingAction::Resume:
        // One case serves both actions: Refusal let Start through only from rsWaiting and Resume
        // only from rsPaused, so s is the right expected value for either. The continue belongs to
        // the outer loop and leads to a new status and a new refusal test.
        if (!Game.CompareSetGameStatus(s, rsRunning)) continue;
        SystemChat(name, chat);
        break;
      case TRingAction::PauseNow:
        if (!Game.CompareSetGameStatus(s, rsPaused)) continue;
        // The table is paused now, so an earlier request to pause after the hand is dropped rather
        // than left pending for after the resume.
        Game.SetPauseAfter(false);
        chat = lkDealerGamePaused;
        SystemChat(name, chat);
        break;
    }
    // Reached by the cases that break out: start, resume and both pauses.
    RingGameUpdateQueue.QueueAdd("Ref", name);
    return "";
  }
}

namespace {

// SendTournamentChat takes the names before the texts, the reverse of SendChat. Both are
// TLangTexts, so swapping them would compile and show the sender as the message.
void TrnySystemChat(const std::string& Trny, TLangKey Text) {
  TLangTexts texts, names;
  LangVarToArray(texts, Text);
  LangVarToArray(names, lkReservedSystem);
  SendTournamentChat(Trny, Setting::ChatColorSystem.sValue(), false, names, texts);
}

// Column numbers of kTrnyTexts, in the same order. trExpired is the odd one: it is a warning
// returned after the start, not a refusal.
enum TTrnyRefusal {
  trNone, trSecondary, trOnlinePaused, trRunning, trExpired, trOffline, trNotOnline, trClosing, trPaused,
  trResetting, trTooFew, trNotRunning, trRegistering, trAlreadyPaused, trBreak, trNotPaused, trCount
};

// Per front (TAdminFront order), per refusal; the API has no warning line.
constexpr std::string_view kTrnyTexts[2][trCount] = {
    {"",
     "{} error: you must set \"Enable secondary currency\" to Yes in the System tab settings to use the "
     "secondary currency for this tournament",
     "{} is paused, use Resume command to restart", "{} is already running",
     "Warning: {} has an expired Start Time setting", "{} is already offline", "{} is not online", "{} is closing",
     "{} is paused", "{} is still resetting", "{} cannot be manually started until it has at least 2 registered players",
     "{} is not running", "{} cannot be paused during registration", "{} is already paused",
     "{} cannot be paused during rest break", "{} is not paused"},
    {"", "Secondary currency setting not enabled", "Tournament is paused", "Tournament is already running", "",
     "Tournament is already offline", "Tournament is not online", "Tournament is closing", "Tournament is paused",
     "Tournament is still resetting", "Tournament has less than 2 registered players", "Tournament is not running",
     "Tournament cannot be paused during registration", "Tournament is already paused",
     "Tournament cannot be paused during rest break.", "Tournment is not paused"}};

// Reading and setting the flag are two calls, so one lock spans both; it is shared by all
// tournaments. The answer is the new value: from false it sets and returns true.
bool ToggleLastGame(TTournament& T) {
  static std::mutex toggles;
  std::lock_guard<std::mutex> g(toggles);
  const bool last = !T.LastGame();
  T.SetLastGame(last);
  return last;
}

}  // namespace

// Each pass reads the status once and judges it by that one value. A pass ends in a return, except
// where a compare-and-set lost or a reset was cut short; those start over with a fresh status. The
// status hold is kept throughout, the wait for a reset included.
std::string TournamentAction(TTournament& T, TTrnyAction Action, const std::string& Source, TAdminFront Front) {
  TAdminStatusHold hold;
  const std::string name = T.GameID();
  const bool api = Front == TAdminFront::API;
  auto text = [&](TTrnyRefusal R) { return Worded(kTrnyTexts[static_cast<int>(Front)][R], name); };
  for (;;) {
    const TTrnyStatus s = T.GameStatus();
    // The API leaves a run between its hands (a break, the tables syncing)
    // as it is, without a refusal.
    const bool between = s == tsSync || s == tsBreak;
    // Paused, closing and resetting are deliberately not in this set; Online answers them before
    // it tests it.
    const bool running = s == tsRegistering || s == tsStarting || between || s == tsPlaying;
    switch (Action) {
      case TTrnyAction::Online: {
        if (!T.PrimaryCurrency() && !Setting::SecondaryCurrency.bValue()) return text(trSecondary);
        if (s == tsClosing || s == tsPaused) return text(trOnlinePaused);
        // A resetting tournament is left as it is without a refusal, for the console as well as
        // the API.
        if (s == tsResetting || (api && between)) return "";
        if (running) return text(trRunning);
        const std::string start = T.StartTime();
        std::string warning;
        // This compares strings, not times, so it gives the right order only while both sides
        // share one layout with the largest unit first. StartGame still runs after it: a console
        // caller that gets this text back has a started tournament, not a refused one.
        if (start != kNoStartTime && start < DateTimeText(16, Clock().Wall())) warning = text(trExpired);
        T.StartGame(Source);
        return warning;
      }
      case TTrnyAction::OfflineNow:
      case TTrnyAction::OfflineAfter:
        if (s == tsClosed) return text(trOffline);
        // In these states OfflineAfter acts like OfflineNow, with no last game to wait for. While
        // playing, on a break or paused it only toggles the flag below.
        if (Action == TTrnyAction::OfflineNow || s == tsClosing || s == tsRegistering || s == tsResetting) {
          T.StopGame(Source);
          return "";
        }
        // A second OfflineAfter cancels the first; two consoles' toggles
        // must not read the same flag and cancel into one.
        if (ToggleLastGame(T)) T.UnregisterPlayers();
        return "";
      case TTrnyAction::Start:
        if (s == tsClosed) return text(trNotOnline);
        if (s == tsClosing) return text(trClosing);
        if (s == tsPaused) return text(trPaused);
        if (s == tsResetting) {
          // Asks the reset to end early and gives it 100 ms. If the status has moved on, the loop
          // starts over, so a tournament now registering goes on to the player count below; if
          // not, the caller is told to try later.
          T.SetStopReset(true);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          if (T.GameStatus() == tsResetting) return text(trResetting);
          continue;
        }
        if (api && between) return "";
        // Closed, closing, paused and resetting are answered above, so what is left here is a run
        // under way, for the console a break or sync included.
        if (s != tsRegistering) return text(trRunning);
        // One waiting player is refused, two are enough.
        if (T.WaitCount() < 2) return text(trTooFew);
        T.SetStartReason(api ? srAPI : srAdmin);  // the tournament's thread starts it
        return "";
      case TTrnyAction::PauseNow:
      case TTrnyAction::PauseAfter:
        if (s == tsClosed) return text(trNotRunning);
        if (s == tsClosing) return text(trClosing);
        if (s == tsRegistering) return text(trRegistering);
        if (s == tsPaused) return text(trAlreadyPaused);
        // Unlike Online and Start, a pause during a break or sync is refused for both fronts.
        if (between) return text(trBreak);
        if (s == tsResetting) return "";
        if (Action == TTrnyAction::PauseNow && (s == tsStarting || s == tsPlaying)) {
          // Sets the pause only if the status is still s. If the tournament's thread went from
          // playing to a break meanwhile, the next pass answers with the rest break refusal
          // instead of overwriting the break.
          if (!T.CompareSetGameStatus(s, tsPaused)) continue;
          T.SetPauseAfterHand(false);
          TrnySystemChat(name, lkDealerGamePaused);
          return "";
        }
        // PauseAfter ends here: the flag is set and the status stays untouched.
        T.SetPauseAfterHand(true);
        return "";
      case TTrnyAction::Resume:
        if (s != tsPaused) return text(trNotPaused);
        // Should the status have left tsPaused since the read, the next pass answers that the
        // tournament is not paused.
        if (!T.CompareSetGameStatus(tsPaused, tsPlaying)) continue;
        T.SetPauseAfterHand(false);
        TrnySystemChat(name, lkDealerGameRestarted);
        return "";
    }
    return "";
  }
}

// ---- Definitions, chat and registration shared by the console and the API.

namespace {

// Both families' creation: listed first, so a name taken (without case)
// keeps nothing and logs nothing; the creation event only once it is listed.
template <class TObj, class TWrite>
bool CreateGame(DVObjectList& List, TGUIUpdate& Queue, TObj* Obj, const std::string& ID, const std::string& Source,
                std::string& Error, TWrite Write) {
  // The list owns Obj once it is added. On a refusal it is still ours and is deleted here, so
  // callers must not touch their pointer after this call, and Error is left unset.
  if (!List.AddKeyObject(ID, Obj)) {
    delete Obj;
    return false;
  }
  LogData.AddEvent("Table", ID + " created (" + Source + ")");
  // A failed write does not undo the listing: the answer is still true, so callers must look at
  // Error too.
  Error = Write();
  Queue.QueueAdd("Add", ID);
  // Obj is fetched again by name, since once listed another thread may have removed it; an empty
  // handle just skips the packets.
  if (auto h = List.GetKeyObject<TObj>(ID)) h->UpdatePackets();
  AskDirectoryRefresh(true);
  return true;
}

// A stored edit and, unless another edit took the name meanwhile, its grid
// lines and event.
template <class TStore>
std::string SaveGameEdit(TGUIUpdate& Queue, const std::string& OldID, const std::string& NewID,
                         const std::string& Source, bool* Taken, TStore Store) {
  // A local flag, so the outcome is known here even when the caller passes no Taken.
  bool taken = false;
  std::string error = Store(&taken);
  if (Taken) *Taken = taken;
  // A store error does not stop the announcement, because the object has changed all the same.
  if (!taken) AnnounceGameEdit(Queue, OldID, NewID, Source);
  return error;
}

}  // namespace

bool CreateRingGame(const TRingSettings& Settings, const std::string& Source, std::string& Error) {
  const std::string id = Settings.GameID.Value;
  auto* g = new TRingGame(id, "");
  // Settings and the closed status are in place before CreateGame lists the table, so other
  // threads never find it half set up.
  Settings.SaveTo(*g);
  g->SetGameStatus(rsClosed);
  return CreateGame(RingGameList(), RingGameUpdateQueue, g, id, Source, Error,
                    [&] { return WriteRingGameRow(id, Settings.ToJSON()); });
}

bool CreateTournament(const TTrnySettings& Settings, const std::string& Source, std::string& Error) {
  const std::string id = Settings.GameID.Value;
  auto* t = new TTournament(id, "");  // made closed
  Settings.SaveTo(*t);
  return CreateGame(TournamentList(), TournamentUpdateQueue, t, id, Source, Error,
                    [&] { return WriteGameRow(TournamentsStore(), id, Settings.SettingsJSON()); });
}

std::string SaveRingGameEdit(TRingGame& Game, const TRingSettings& Settings, const std::string& Source, bool* Taken) {
  // Copied before the edit, which may rename the object; the old name is still needed for the
  // row's delete and the grid lines.
  const std::string oldID = Game.GameID();
  return SaveGameEdit(RingGameUpdateQueue, oldID, Settings.GameID.Value, Source, Taken,
                      [&](bool* T) { return StoreRingGameEdit(Game, Settings, oldID, Source, T); });
}

std::string SaveTournamentEdit(TTournament& Trny, const TTrnySettings& Settings, const std::string& Source,
                               bool* Taken) {
  const std::string oldID = Trny.GameID();
  return SaveGameEdit(TournamentUpdateQueue, oldID, Settings.GameID.Value, Source, Taken,
                      [&](bool* T) { return StoreTournamentEdit(Trny, Settings, oldID, Source, T); });
}

bool DeleteRingGame(TRingGame& Game, const std::string& Source, std::string& Error) {
  const std::string id = Game.GameID();
  // The removal's answer decides who goes on: when the table is already off the list, no second
  // "Del" is queued and no row is deleted.
  if (!RingGameList().RemoveObject(&Game)) return false;
  RingGameUpdateQueue.QueueAdd("Del", id);
  // On a store error the table is off the list but its row may remain; the answer is true either
  // way, so Error must be read as well.
  Error = RemoveRingGameRow(id, Source);
  AskDirectoryRefresh(true);
  return true;
}

// For a real error only: the text is joined without a test. "Omaha" and "disk full" give "Error
// saving ring game Omaha: disk full".
std::string RingStoreErrorLine(const std::string& GameID, const std::string& Error) {
  return "Error saving ring game " + GameID + ": " + Error;
}

std::string TournamentStoreErrorLine(const std::string& GameID, const std::string& Error) {
  return "Error saving tournament " + GameID + ": " + Error;
}

namespace {

// Text is what the administrator typed, not a language key, so it goes through FillLangArray; only
// the sender's name is looked up.
void AdminChatTexts(const std::string& Text, TLangTexts& Texts, TLangTexts& Names) {
  FillLangArray(Texts, Text);
  LangVarToArray(Names, lkReservedAdmin);
}

}  // namespace

void SendRingAdminChat(const std::string& Table, const std::string& Text) {
  TLangTexts texts, names;
  AdminChatTexts(Text, texts, names);
  SendChat(Table, "R", Setting::ChatColorAdmin.sValue(), false, texts, names, "");
}

void SendTournamentAdminChat(const std::string& Trny, const std::string& Text) {
  TLangTexts texts, names;
  AdminChatTexts(Text, texts, names);
  // Read at each call, so a change of either setting applies from the next chat line.
  const bool history = Setting::HistoryChat.bValue() && Setting::LogAdminChat.bValue();
  SendTournamentChat(Trny, Setting::ChatColorAdmin.sValue(), history, names, texts);
}

TAdminRegister TournamentRegistrationOpen(const TTournament& T) {
  const TTrnyStatus s = T.GameStatus();
  // Tested before the registration period, so a closed tournament answers Offline even when its
  // period has not begun. The answer is a snapshot; the status may change before a registration is
  // queued.
  if (s == tsClosed || s == tsClosing) return TAdminRegister::Offline;
  if (T.PreRegPeriod()) return TAdminRegister::NotOpen;
  return TAdminRegister::Ok;
}

namespace {

// The same arguments must give the same text: RegisterThroughThread builds the command a second
// time and takes it back from the queue by that text. The key inside keeps it apart from another
// request for the same player.
std::string RegisterCommand(const std::string& Player, bool NegativeOk, const std::string& AnswerKey) {
  const std::string_view negative = NegativeOk ? "Yes" : "No";
  if (AnswerKey.empty()) return TableCommand("Register", Player, {{"Negative", negative}});
  return TableCommand("Register", Player, {{"Negative", negative}, {"Answer", AnswerKey}});
}

// The thread's word, as the API tells it.
TAdminRegister FromOutcome(TRegisterOutcome Outcome) {
  // There is no default label, so a compiler's enum warning can point out an outcome added later;
  // until then it would answer NotServed.
  switch (Outcome) {
    case TRegisterOutcome::Entered: return TAdminRegister::Ok;
    case TRegisterOutcome::Offline: return TAdminRegister::Offline;
    case TRegisterOutcome::AlreadyIn: return TAdminRegister::AlreadyRegistered;
    case TRegisterOutcome::PlayedMax: return TAdminRegister::PlayedMax;
    case TRegisterOutcome::NoAccount: return TAdminRegister::NoAccount;
    case TRegisterOutcome::CannotBuyIn: return TAdminRegister::CannotBuyIn;
    case TRegisterOutcome::StoreRefused: return TAdminRegister::StoreRefused;
    case TRegisterOutcome::NoSeat: return TAdminRegister::NoSeat;
  }
  return TAdminRegister::NotServed;
}

void RegisterWaitStep(TRegisterWaitStep Step) {
  if (auto& hook = RegisterWaitHook()) hook(Step);
}

}  // namespace

// Returned by reference so that a test can assign it; empty means no call. No lock guards it, so
// set or clear it only while no registration is running.
std::function<void(TRegisterWaitStep)>& RegisterWaitHook() {
  static std::function<void(TRegisterWaitStep)> hook;
  return hook;
}

TAdminRegister QueueTournamentRegistration(TTournament& T, const std::string& Player, bool NegativeOk,
                                           const std::string& AnswerKey) {
  // A position above 0 means he is on the registration list. These checks only spare the queue;
  // the tournament's thread makes the final decision.
  if (T.WaitPosition(Player) > 0) return TAdminRegister::AlreadyRegistered;
  // The account is tested first, so CanBuyIn is asked only about a player who has one.
  if (!AccountList.IsObject(Player) || !CanBuyIn(T, Player, NegativeOk)) return TAdminRegister::CannotBuyIn;
  // The tournament's thread registers him and takes the buy-in.
  if (!T.QueueCommand(RegisterCommand(Player, NegativeOk, AnswerKey))) return TAdminRegister::NotServed;
  return TAdminRegister::Ok;
}

// Queues the command under a key of its own, then polls for the answer kept under that key. Until
// the thread takes the command, a timeout or the thread's end can withdraw it; after that only the
// thread's answer or its end finishes the wait, so TimeoutMs does not limit the whole call.
TAdminRegister RegisterThroughThread(TTournament& T, const std::string& Player, bool NegativeOk, int TimeoutMs) {
  static std::atomic<uint64_t> lastKey{0};
  // The atomic increment gives each request in the process its own key, "1" first, so two askers
  // for one player cannot pick up each other's answer.
  const std::string key = std::to_string(++lastKey);
  if (TAdminRegister r = QueueTournamentRegistration(T, Player, NegativeOk, key); r != TAdminRegister::Ok) return r;
  RegisterWaitStep(TRegisterWaitStep::Queued);
  // The outcome is the thread's word, never a look at the lists afterwards:
  // the run a filling entry starts empties the registration list, and a late
  // entry is seated without ever being on it.
  const std::string command = RegisterCommand(Player, NegativeOk, key);
  bool theirs = false;  // the thread took it: only its answer or its end decides
  // Counts the sleeps, not real time. With TimeoutMs 50 the take-back is tried after five sleeps;
  // with 0, on the first pass that finds no answer.
  for (int waited = 0;; waited += 10) {
    // Alive read first: a thread seen ended had answered before it ended.
    const bool alive = T.ThreadAlive();
    // Looked for before the timeout, so an answer that arrives on the last pass still counts.
    if (std::optional<TRegisterOutcome> outcome = T.TakeRegisterAnswer(key)) return FromOutcome(*outcome);
    if (!theirs && (!alive || waited >= TimeoutMs)) {
      // Not taken yet: taken back, so it can never be served later.
      if (T.QueueTakeBack(command)) return alive ? TAdminRegister::NotServed : TAdminRegister::Offline;
      // Taken: it may be charging him now. Its answer comes before its end,
      // however long it takes (a thread started since may have it: look again).
      theirs = true;
      RegisterWaitStep(TRegisterWaitStep::ThreadHasIt);
      // Goes round without sleeping, so the end-of-thread test below never uses the alive value
      // read before the take-back failed.
      continue;
    }
    // Ended without a word: the command failed with its run, whose close
    // refunded every registration on the list.
    if (theirs && !alive) return TAdminRegister::NotServed;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string RegisterRefusalText(const TTournament& T, TAdminRegister Refusal) {
  // An empty text does not mean success: NotServed gives one too, so callers must test the value
  // itself.
  switch (Refusal) {
    case TAdminRegister::Ok:
    case TAdminRegister::NotServed: return {};
    case TAdminRegister::Offline: return "Tournament is offline";
    case TAdminRegister::NotOpen: return "Registration period not open";
    case TAdminRegister::AlreadyRegistered: return "Player already registered";
    case TAdminRegister::CannotBuyIn: return "Player cannot meet the buy-in requirement";
    case TAdminRegister::NoAccount: return "Player account not found";
    case TAdminRegister::PlayedMax:
      return LangText(lkMessageAlreadyPlayedMax, 0, {T.GameID(), std::to_string(T.MaxReentries())});
    case TAdminRegister::StoreRefused: return "Server error";
    case TAdminRegister::NoSeat: return "No table has a free seat";
  }
  return "Server error";
}
