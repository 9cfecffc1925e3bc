// The program's ten windows, created once at start in this order and owned
// here for the life of the program.
#pragma once

#include <memory>

class TManagerForm;
class TBrowseForm;
class TPickForm;
class TBoolForm;
class TRouterForm;
class TAddEntryForm;
class TAddDVEntryForm;
class TFirewallForm;
class TListForm;
class TErrorLogForm;

struct TManagerWindows {
  TManagerWindows();
  ~TManagerWindows();
  TManagerWindows(const TManagerWindows&) = delete;
  TManagerWindows& operator=(const TManagerWindows&) = delete;

  std::unique_ptr<TManagerForm> ManagerForm;
  std::unique_ptr<TBrowseForm> BrowseForm;
  std::unique_ptr<TPickForm> PickForm;
  std::unique_ptr<TBoolForm> BoolForm;
  std::unique_ptr<TRouterForm> RouterForm;
  std::unique_ptr<TAddEntryForm> AddEntryForm;
  std::unique_ptr<TAddDVEntryForm> AddDVEntryForm;
  std::unique_ptr<TFirewallForm> FirewallForm;
  std::unique_ptr<TListForm> ListForm;
  std::unique_ptr<TErrorLogForm> ErrorLogForm;
};
