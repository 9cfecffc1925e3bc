/*
 * Gives a property record its starting state through one routine shared by the filling constructor
 * and by direct calls, and supplies the case-free match on which the ordering lists' look-ups
 * rest.
 */
#include "server/players/accounts/prop_table.h"

#include "shared/text_case.h"

TPropRecord::TPropRecord(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
                         std::string APickList, std::string AHelp) {
  Init(APropType, std::move(AAdminKey), std::move(APropLabel), std::move(ADefault), std::move(APickList),
       std::move(AHelp));
}

void TPropRecord::Init(TPropType APropType, std::string AAdminKey, std::string APropLabel, std::string ADefault,
                       std::string APickList, std::string AHelp) {
  PropType = APropType;
  AdminKey = std::move(AAdminKey);
  PropLabel = std::move(APropLabel);
  Default = std::move(ADefault);
  PickList = std::move(APickList);
  Help = std::move(AHelp);
  // Copied from Default rather than from ADefault, which has already been moved from here.
  Value = Default;
  apiInclude = false;
  apiList.clear();
}

bool PropNameEquals(std::string_view A, std::string_view B) { return SameText(A, B); }
