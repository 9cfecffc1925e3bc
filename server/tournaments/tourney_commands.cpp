// The tournament's command queue as its own thread executes it: Register
// (ProcessLateRegister while late registration is open, else
// ProcessRegister; with an Answer key its outcome is kept for the asker),
// StartNow (the table side's ProcessStartNow) and
// Unregister. Commands are "Name=Value" pairs joined by "|"; names are
// matched without regard to case and the first pair of a name counts; any
// other command is dropped.
#include <algorithm>
#include <string>

#include "server/tournaments/tournament.h"
#include "server/tournaments/tourney_registration.h"
#include "server/tournaments/tourney_table.h"
#include "shared/string_list.h"
#include "shared/text_case.h"

namespace {

int LangSlot(const std::string& Text) {
  int v = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
    if (v > 5) return 0;
  }
  return v;
}

}  // namespace

void TTournament::ProcessPacket() {
  std::string cmd = QueueNext();
  if (cmd.empty()) return;
  std::replace(cmd.begin(), cmd.end(), '|', '\n');
  TStringList pairs;
  pairs.SetText(cmd);
  const std::string command = pairs.Values("Command");
  const std::string player = pairs.Values("Player");
  const int lang = LangSlot(pairs.Values("Lang"));
  if (SameText(command, "Register")) {
    const bool fromClient = pairs.Values("Source") == "Client";
    const bool notify = SameText(pairs.Values("Notify"), "yes");
    const bool negative = RegisterNegative(pairs.Values("Negative"), PrimaryCurrency());
    const bool ignoreTicket = SameText(pairs.Values("IgnoreTicket"), "yes");
    TRegisterOutcome outcome = TRegisterOutcome::Entered;
    if (LateRegPeriod())
      ProcessLateRegister(*this, player, fromClient, lang, ignoreTicket, negative, notify, &outcome);
    else
      ProcessRegister(*this, player, notify, lang, ignoreTicket, negative, &outcome);
    // The asker learns what came of it from here, with the refusal's own
    // reason: the run this entry may start empties the registration list at
    // once.
    if (const std::string key = pairs.Values("Answer"); !key.empty()) SetRegisterAnswer(key, outcome);
  } else if (SameText(command, "StartNow")) {
    if (TourneyTableHooks().ProcessStartNow) TourneyTableHooks().ProcessStartNow(*this, player, pairs.Values("Checked"));
  } else if (SameText(command, "Unregister")) {
    ProcessUnregister(*this, player, lang);
  }
}

void TTournament::ServeQueue() {
  // What is queued now is served; a command queued meanwhile waits for the
  // next pass, so a flood cannot hold the thread in here.
  size_t n;
  {
    TReadGuard g(Lock);
    n = GameQueue.size();
  }
  while (n-- > 0 && !QueueEmpty()) ProcessPacket();
  TidyCrashFiles();
}
