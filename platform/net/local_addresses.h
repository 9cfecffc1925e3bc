// The IPv4 addresses of this host's interfaces (loopback included), in the
// order the system lists them, without repeats. Safe from any thread.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> LocalIPv4Addresses();
