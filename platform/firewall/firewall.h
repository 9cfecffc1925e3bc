// The firewall rule that lets DVService accept connections, kept in nftables
// through the `nft` program (JSON in and out).
//
// The rule: tcp dport { HTTPPort, WSPort, HTTPSPort, WSSPort } accept, with
// the comment "<name>: <path of the program>". An accept in one base chain
// does not stop another chain of the same hook from dropping or rejecting,
// whether by its policy or by a rule (a reject at a chain's end, or in a
// chain it jumps to), so the rule goes at the top of every base chain of hook
// "input" (families ip, ip6 and inet), ahead of all their rules, and the add
// checks afterwards that it came first in each; when there is no such chain,
// into a table of our own, `inet dorvik7`, chain `input` (type filter, hook
// input, policy accept). Rules live until a reboot or a ruleset reload:
// /etc/nftables.conf is never edited.
//
// A rule is ours when its comment starts with "<name>: ". Every call lists
// the ruleset first; when `nft` cannot be run or refuses (not installed, not
// root) the call throws EFirewallError with nft's own text. The calls block
// while nft runs; they keep no state.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

class EFirewallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The program path of the first rule of Name, "" when there is none.
std::string FindFirewallRule(const std::string& Name);

// Adds the rule of Name for Path and the TCP Ports (texts that are not
// 1..65535 are left out, repeats once). Answers "" on success, else
// "Firewall rule already exists for " + Name, or "Error adding firewall rule
// for " + Name (also when, once added, it does not come first in every input
// chain: then it is taken out again).
std::string AddFirewallRule(const std::string& Name, const std::string& Path, const std::vector<std::string>& Ports);

// Removes every rule of Name, and our own table once it is empty. Answers ""
// on success, else "No firewall rule found for " + Name, or "Error removing
// firewall rule for " + Name.
std::string RemoveFirewallRule(const std::string& Name);
