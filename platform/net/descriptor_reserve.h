// The descriptor reserve: the top of the process's descriptor table that
// accepted connections may never take.
//
// Every descriptor counts against one limit (RLIMIT_NOFILE): client sockets,
// but also the stores' database and journal files, the log files, crash
// lists, served files, outgoing callback and mail sockets. Were connections
// allowed to fill the table, a flood of clients would make the next store
// write fail ("unable to open database file") and lose data. So a listener
// refuses a connection whose descriptor lands in the reserve: accept always
// returns the lowest free descriptor, so such a descriptor means every one
// below the reserve is taken, and connections therefore never hold a
// descriptor inside it; the reserve stays for everything else.
//
// Thread safety: free functions without state; any thread may call them.
#pragma once

#include <cstdint>

// How many descriptors at the top of a table of `limit` are kept from
// connections (see the .cpp for the sizing); 0 when there is no limit.
int64_t DescriptorReserve(int64_t limit);

// The current soft RLIMIT_NOFILE; -1 when unlimited or unreadable. Read at
// each call, so a limit changed at run time takes effect at once.
int64_t CurrentDescriptorLimit();

// True when descriptor `fd` lies in the reserve under the current limit.
bool DescriptorInReserve(int fd);
