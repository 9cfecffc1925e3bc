/*
 * Keeps a program's accept rule in nftables by running nft with JSON. The listing call turns nft's
 * ruleset into a flat summary of commented rules, input base chains and the order of rules per
 * chain, and the public calls decide from that summary alone. Changes are gathered into one batch
 * and handed over as a file, which nft applies as a whole or not at all. A rule is recognised only
 * by the start of its comment, so adding, finding and removing depend on the same prefix. Adding
 * lists a second time to see where its rules landed.
 */
#include "platform/firewall/firewall.h"

#include <stdlib.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <charconv>
#include <map>
#include <set>

#include "platform/process/run_program.h"

namespace json = boost::json;

namespace {

// Rules are found by comment in any table, but the table itself is deleted only under this name.
// If the name changes, a table already loaded under the old one stays behind after its rules are
// removed.
constexpr const char* kOwnTable = "dorvik7";

struct TRuleRef {
  std::string Family, Table, Chain, Comment;
  int64_t Handle = 0;
};

// A snapshot of one listing. Handles and positions in it go stale as soon as a batch changes the
// ruleset, which is why the check after an add lists again.
struct TRuleset {
  std::vector<TRuleRef> Rules;  // every rule with a comment
  // Base chains of hook input: family, table, chain.
  std::vector<std::vector<std::string>> InputChains;
  // Per chain ("family table chain"), its rules in order: whether each one
  // drops, rejects or jumps on (to where it may), and its comment.
  std::map<std::string, std::vector<std::pair<bool, std::string>>> ChainRules;
  // OwnTableRules counts rules with and without a comment, so that the table is not deleted while
  // it still holds somebody else's rule.
  bool OwnTable = false;
  int OwnTableRules = 0;
};

// A missing key and a value that is not a string both read as "", so a chain without a hook or a
// rule without a comment needs no special case in the listing.
std::string Str(const json::object& o, const char* key) {
  auto* v = o.if_contains(key);
  return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

TRuleset ListRuleset() {
  TProgramRun run = RunProgram({"nft", "-j", "list", "ruleset"});
  if (!run.Succeeded()) throw EFirewallError(run.FailureText());
  TRuleset rs;
  json::error_code ec;
  json::value doc = json::parse(run.Output, ec);
  // The order matters: as_object may only be asked once the parse has succeeded and the value is
  // known to be an object.
  if (ec || !doc.is_object() || !doc.as_object().contains("nftables"))
    throw EFirewallError("nft answered what is not its JSON ruleset");
  for (const auto& item : doc.at("nftables").as_array()) {
    if (!item.is_object()) continue;
    const auto& obj = item.as_object();
    if (auto* t = obj.if_contains("table"); t && t->is_object()) {
      if (Str(t->as_object(), "family") == "inet" && Str(t->as_object(), "name") == kOwnTable) rs.OwnTable = true;
    } else if (auto* c = obj.if_contains("chain"); c && c->is_object()) {
      const auto& ch = c->as_object();
      const std::string family = Str(ch, "family");
      // Chains without a hook are not entered by packets directly, only through a jump, so they
      // are left out here and no rule is put into them.
      if (Str(ch, "hook") == "input" && (family == "ip" || family == "ip6" || family == "inet"))
        rs.InputChains.push_back({family, Str(ch, "table"), Str(ch, "name")});
    } else if (auto* r = obj.if_contains("rule"); r && r->is_object()) {
      const auto& ru = r->as_object();
      TRuleRef ref{Str(ru, "family"), Str(ru, "table"), Str(ru, "chain"), Str(ru, "comment"), 0};
      // nft deletes a rule by its handle, so this number is what a later removal relies on.
      if (auto* h = ru.if_contains("handle"); h && h->is_int64()) ref.Handle = h->as_int64();
      if (ref.Family == "inet" && ref.Table == kOwnTable) ++rs.OwnTableRules;
      // Looks at the statements' keys, so {"drop": null} counts as blocking. A jump or goto counts
      // without following it, since the chain it leads to may reject.
      bool blocking = false;
      if (auto* e = ru.if_contains("expr"); e && e->is_array())
        for (const auto& st : e->as_array())
          if (st.is_object())
            for (const char* verdict : {"drop", "reject", "jump", "goto"})
              blocking = blocking || st.as_object().contains(verdict);
      // Uncommented rules are recorded too, because a foreign reject matters for the order. This
      // has to come before the next line, which moves ref away.
      rs.ChainRules[ref.Family + " " + ref.Table + " " + ref.Chain].emplace_back(blocking, ref.Comment);
      if (!ref.Comment.empty()) rs.Rules.push_back(std::move(ref));
    }
  }
  return rs;
}

// The colon and space keep similar names apart: "Dorvik: " does not match a comment that starts
// with "Dorvik 7: ".
std::string Prefix(const std::string& name) { return name + ": "; }

// Whether a listed rule is one of Name's (their comments start alike).
bool IsOurs(const std::string& comment, const std::string& name) { return comment.rfind(Prefix(name), 0) == 0; }

// The pointer leads into rs.Rules, so it holds only while rs lives and is not changed.
const TRuleRef* FirstOf(const TRuleset& rs, const std::string& name) {
  for (const auto& r : rs.Rules)
    if (IsOurs(r.Comment, name)) return &r;
  return nullptr;
}

// Runs a batch of nft JSON commands from a private temporary file.
bool RunBatch(const json::array& commands) {
  // mkstemp writes the real name over the X's, so this must be a writable array, and path names
  // the created file afterwards.
  char path[] = "/tmp/dv-nft-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return false;
  const std::string text = json::serialize(json::object{{"nftables", commands}});
  // A short write counts as failure, so nft is never given half a batch; the file is removed
  // either way.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  bool ok = written && RunProgram({"nft", "-j", "-f", path}).Succeeded();
  ::unlink(path);
  return ok;
}

// Builds the rule object shared by the insert and the add. The ports go in as one set, so a single
// rule covers them all, and accept takes no argument, hence the null.
json::object RuleAt(const std::string& family, const std::string& table, const std::string& chain,
                    const json::array& ports, const std::string& comment) {
  json::object match{{"op", "=="},
                     {"left", json::object{{"payload", json::object{{"protocol", "tcp"}, {"field", "dport"}}}}},
                     {"right", json::object{{"set", ports}}}};
  return json::object{{"family", family},
                      {"table", table},
                      {"chain", chain},
                      {"comment", comment},
                      {"expr", json::array{json::object{{"match", match}}, json::object{{"accept", nullptr}}}}};
}

// After an add: in each of Chains, one of Name's rules comes before every
// rule that drops, rejects or jumps.
bool AheadEverywhere(const std::string& Name, const std::vector<std::vector<std::string>>& Chains) {
  TRuleset rs = ListRuleset();
  for (const auto& c : Chains) {
    bool ahead = false;
    // The first rule that is either ours or blocking settles the chain. With accept, ours, reject
    // the answer is yes; with reject, ours it is no. A chain without recorded rules also answers
    // no.
    for (const auto& [blocking, comment] : rs.ChainRules[c[0] + " " + c[1] + " " + c[2]]) {
      if (IsOurs(comment, Name)) ahead = true;
      if (ahead || blocking) break;
    }
    if (!ahead) return false;
  }
  return true;
}

}  // namespace

std::string FindFirewallRule(const std::string& Name) {
  TRuleset rs = ListRuleset();
  const TRuleRef* r = FirstOf(rs, Name);
  // For "Dorvik 7" the prefix is 10 characters long, so "Dorvik 7: /opt/dv/DVService" gives
  // "/opt/dv/DVService".
  return r ? r->Comment.substr(Prefix(Name).size()) : std::string();
}

std::string AddFirewallRule(const std::string& Name, const std::string& Path, const std::vector<std::string>& Ports) {
  TRuleset rs = ListRuleset();
  if (FirstOf(rs, Name)) return "Firewall rule already exists for " + Name;
  std::set<int> unique;
  json::array ports;
  for (const auto& p : Ports) {
    int v = 0;
    auto res = std::from_chars(p.data(), p.data() + p.size(), v);
    // The whole text must be a number: "8443x" stops early and is dropped, "0" is out of range,
    // and "08443" reads as 8443, so it is a repeat when "8443" came before. The insert comes last
    // so that only valid ports enter the set.
    if (res.ec == std::errc() && res.ptr == p.data() + p.size() && v >= 1 && v <= 65535 && unique.insert(v).second)
      ports.push_back(v);
  }
  if (ports.empty()) return "Error adding firewall rule for " + Name;
  const std::string comment = Prefix(Name) + Path;
  json::array batch;
  if (!rs.InputChains.empty()) {
    // An accept in one chain does not stop another chain of the same hook
    // from rejecting: the rule goes first in each of them, ahead of any
    // reject, drop or jump.
    for (const auto& c : rs.InputChains)
      batch.push_back(json::object{{"insert", json::object{{"rule", RuleAt(c[0], c[1], c[2], ports, comment)}}}});
  } else {
    // The order within the batch counts: the chain needs its table and the rule needs its chain.
    // Once loaded, this chain is itself an input chain, so a later add for another name takes the
    // insert path above.
    batch.push_back(json::object{{"add", json::object{{"table", json::object{{"family", "inet"}, {"name", kOwnTable}}}}}});
    batch.push_back(json::object{
        {"add", json::object{{"chain", json::object{{"family", "inet"},
                                                    {"table", kOwnTable},
                                                    {"name", "input"},
                                                    {"type", "filter"},
                                                    {"hook", "input"},
                                                    {"prio", 0},
                                                    {"policy", "accept"}}}}}});
    batch.push_back(json::object{{"add", json::object{{"rule", RuleAt("inet", kOwnTable, "input", ports, comment)}}}});
  }
  if (!RunBatch(batch)) return "Error adding firewall rule for " + Name;
  if (rs.InputChains.empty() || AheadEverywhere(Name, rs.InputChains)) return "";
  // Somewhere a reject still comes first: nothing would get through, so
  // nothing stays added.
  RemoveFirewallRule(Name);
  return "Error adding firewall rule for " + Name;
}

// Works from one listing: every matching rule in any table is deleted by handle, in a single
// batch.
std::string RemoveFirewallRule(const std::string& Name) {
  TRuleset rs = ListRuleset();
  json::array batch;
  int ownRemoved = 0;
  for (const auto& r : rs.Rules) {
    if (!IsOurs(r.Comment, Name)) continue;
    batch.push_back(json::object{{"delete", json::object{{"rule", json::object{{"family", r.Family},
                                                                                {"table", r.Table},
                                                                                {"chain", r.Chain},
                                                                                {"handle", r.Handle}}}}}});
    if (r.Family == "inet" && r.Table == kOwnTable) ++ownRemoved;
  }
  if (batch.empty()) return "No firewall rule found for " + Name;
  // With one rule each for two names in our table, removing the first gives 1 against 2 and the
  // table stays; removing the second gives 1 against 1 and the table goes, after its rule.
  if (rs.OwnTable && ownRemoved == rs.OwnTableRules)
    batch.push_back(json::object{{"delete", json::object{{"table", json::object{{"family", "inet"}, {"name", kOwnTable}}}}}});
  return RunBatch(batch) ? "" : "Error removing firewall rule for " + Name;
}
