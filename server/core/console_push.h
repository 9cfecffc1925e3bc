// The console pushes under the names the game code and its tests have used:
// they are the administration side's interface (admin_side.h).
#pragma once

#include <memory>
#include <utility>

#include "server/core/admin_side.h"

using TConsolePush = TAdminSide;

inline void RegisterConsolePush(std::shared_ptr<TAdminSide> Push) { RegisterAdminSide(std::move(Push)); }
inline std::shared_ptr<TAdminSide> CurrentConsolePush() { return AdminSide(); }
