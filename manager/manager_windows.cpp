#include "manager/manager_windows.h"

#include "manager/manager_dialogs.h"
#include "manager/manager_form.h"

// The dialogs are the main window's children, so each opens centred over it
// (a dialog without a parent opens at the screen's centre). The add dialogs
// open from the router's window, over it.
TManagerWindows::TManagerWindows()
    : ManagerForm(std::make_unique<TManagerForm>(*this)),
      BrowseForm(std::make_unique<TBrowseForm>(ManagerForm.get())),
      PickForm(std::make_unique<TPickForm>(ManagerForm.get())),
      BoolForm(std::make_unique<TBoolForm>(ManagerForm.get())),
      RouterForm(std::make_unique<TRouterForm>(*this, ManagerForm.get())),
      AddEntryForm(std::make_unique<TAddEntryForm>(RouterForm.get())),
      AddDVEntryForm(std::make_unique<TAddDVEntryForm>(RouterForm.get())),
      FirewallForm(std::make_unique<TFirewallForm>(ManagerForm.get())),
      ListForm(std::make_unique<TListForm>(ManagerForm.get())),
      ErrorLogForm(std::make_unique<TErrorLogForm>(ManagerForm.get())) {}

// The dialogs go before the main window, the reverse of their creation.
TManagerWindows::~TManagerWindows() = default;
