// The host layer: what the machine itself answers (its interface
// addresses), kept apart from the network layer so that code needing only
// this does not link the TLS and HTTP libraries.
//
// The IPv4 addresses of this host's interfaces (loopback included), in the
// order the system lists them, without repeats. Safe from any thread.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> LocalIPv4Addresses();
