#include "manager/manager_windows.h"

#include "manager/manager_dialogs.h"
#include "manager/manager_form.h"

TManagerWindows::TManagerWindows()
    : ManagerForm(std::make_unique<TManagerForm>(*this)),
      BrowseForm(std::make_unique<TBrowseForm>()),
      PickForm(std::make_unique<TPickForm>()),
      BoolForm(std::make_unique<TBoolForm>()),
      RouterForm(std::make_unique<TRouterForm>(*this)),
      AddEntryForm(std::make_unique<TAddEntryForm>()),
      AddDVEntryForm(std::make_unique<TAddDVEntryForm>()),
      FirewallForm(std::make_unique<TFirewallForm>()),
      ListForm(std::make_unique<TListForm>()),
      ErrorLogForm(std::make_unique<TErrorLogForm>()) {}

// The dialogs go before the main window, the reverse of their creation.
TManagerWindows::~TManagerWindows() = default;
