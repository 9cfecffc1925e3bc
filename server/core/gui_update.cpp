/*
 * Queues refresh requests as text lines for the grids. QueueAdd skips a "Ref" whose folded key is
 * already pending, and QueueNext frees that key as the line leaves, so a later change is queued
 * again.
 */
#include "server/core/gui_update.h"

#include "shared/text_case.h"

TGUIUpdate AccountsGUIUpdate;
TGUIUpdate AdminConnectionsQueue;
TGUIUpdate SessionsGUIUpdate;
TGUIUpdate RingGameUpdateQueue;
TGUIUpdate TournamentUpdateQueue;

namespace {
constexpr std::string_view kRef = "Ref";
}

void TGUIUpdate::QueueAdd(std::string_view Command, std::string_view Key) {
  std::string line;
  line.reserve(Command.size() + 1 + Key.size());
  line.append(Command).append("=").append(Key);
  const bool ref = Command == kRef;
  std::string folded = ref ? FoldCase(Key) : std::string();
  std::lock_guard g(Lock);
  // Insertion fails for a waiting key; testing and pushing under one lock keeps set and queue in
  // step.
  if (ref && !pendingRefs_.insert(std::move(folded)).second) return;
  Queue.push_back(std::move(line));
}

int TGUIUpdate::QueueCount() const {
  std::lock_guard g(Lock);
  return static_cast<int>(Queue.size());
}

bool TGUIUpdate::QueueNext(std::string& Command, std::string& Key) {
  std::lock_guard g(Lock);
  if (Queue.empty()) {
    Command.clear();
    Key.clear();
    return false;
  }
  std::string line = std::move(Queue.front());
  Queue.pop_front();
  // Splitting at the first "=" keeps one inside the key: "Ref=a=b" yields "a=b".
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    Command = line;
    Key.clear();
  } else {
    Command = line.substr(0, eq);
    Key = line.substr(eq + 1);
  }
  if (Command == kRef) pendingRefs_.erase(FoldCase(Key));
  return true;
}
