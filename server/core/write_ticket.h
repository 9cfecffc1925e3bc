// One add's number in a write-behind store (write_behind.h, "Tickets"),
// for headers that hand it on without the store itself.
#pragma once

#include <cstdint>

// 0: the add was dropped (the store was not ready).
using TWriteTicket = uint64_t;
