// What the player side and the consoles use of a tournament table: the
// read-only view a session needs to show a table and the queue its commands
// go to. The tournaments subsystem implements it (its TTourneyTable extends
// it); code below that subsystem holds a table only through a counted handle
// from TTournamentIntf::GetTable, so a table a session still holds outlives
// the tournament's close.
//
// Thread safety: every method is safe from any thread; each takes the table's
// own lock (or none, for the values that never change) and none raises.
#pragma once

#include <memory>
#include <string>
#include <string_view>

class TTournamentTableIntf {
 public:
  virtual ~TTournamentTableIntf() = default;
  // "<tournament ID> - Table <n>"; never changes.
  virtual std::string GetTableID() const = 0;
  // 1..100; never changes.
  virtual int TableNum() const = 0;
  // Whether an occupied seat's player equals Name without regard to case.
  virtual bool IsSeated(std::string_view Name) const = 0;
  virtual std::string GraphicID() const = 0;
  virtual bool OnBreak() const = 0;
  // Appends a table command for the table's own thread.
  virtual void QueueAdd(std::string_view Command) = 0;
  // The cached table-state packet lines as one text.
  virtual std::string GetTablePacket() const = 0;
  virtual std::string GetHandNumber() const = 0;
};

using TTournamentTableHandle = std::shared_ptr<TTournamentTableIntf>;
