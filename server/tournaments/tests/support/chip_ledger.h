// A chip ledger kept from the tournament tables' hand-history lines alone:
// each player's stack follows the lines the tables write (a hand's seat
// line, its summary's net result, "rebuys", "buys add-on"), and every seat
// line must show the stack his last line left him with, at whichever table
// he played it. Fed the lines in the order they were written - the files as
// they grow when one thread plays every table, or the tables' history seam
// when each deals on its own thread - a move between tables is just the
// next seat line at another table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace tabletest {

// What a ledger saw: hands, moves announced, seat lines at a new table,
// purchases, and the seat lines above the last hand's end by a purchase made
// between the two hands (those at a new table, the first few, told in full).
struct TLedgerCounts {
  int Hands = 0, Moves = 0, Carried = 0, Rebuys = 0, AddOns = 0;
  int Bought = 0, BoughtAcrossMove = 0;
  std::vector<std::string> Grown;

  void Add(const TLedgerCounts& O) {
    Hands += O.Hands;
    Moves += O.Moves;
    Carried += O.Carried;
    Rebuys += O.Rebuys;
    AddOns += O.AddOns;
    Bought += O.Bought;
    BoughtAcrossMove += O.BoughtAcrossMove;
    for (const auto& g : O.Grown)
      if (Grown.size() < 5) Grown.push_back(g);
  }
};

class TChipLedger : public TLedgerCounts {
 public:
  TChipLedger(int64_t StartingChips, int64_t AddOnChips) : start_(StartingChips), addOn_(AddOnChips) {}

  struct TEntry {
    int64_t Stack = 0;
    std::string Table;  // the file of his last seat line ("" before his first)
    std::string Hand;   // that hand's number
    int64_t Purchased = 0;  // rebuy and add-on chips since that seat line
    std::string Where;      // where they were bought
  };

  // The stack the start gives Name: his first seat line must show it, plus
  // what he bought before it.
  void Start(const std::string& Name, int64_t Chips) {
    TEntry& e = players_[Name];
    e.Stack = Chips;
    e.Hand = "(the start)";
  }

  // Reads what every history file in Folder gained since the last call.
  void ReadNew(const std::string& Folder) {
    std::error_code ec;
    std::vector<std::string> paths;
    for (const auto& f : std::filesystem::directory_iterator(Folder, ec)) paths.push_back(f.path().string());
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(read_[path]));
      std::string chunk((std::istreambuf_iterator<char>(in)), {});
      std::string& part = partial_[path];
      if (read_[path] == 0 && chunk.rfind("\xEF\xBB\xBF", 0) == 0) part += chunk.substr(3);  // the byte-order mark
      else part += chunk;
      read_[path] += chunk.size();
      size_t from = 0;
      for (size_t eol = part.find('\n'); eol != std::string::npos; eol = part.find('\n', from)) {
        std::string line = part.substr(from, eol - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line(std::filesystem::path(path).filename().string(), line);
        from = eol + 1;
      }
      part.erase(0, from);
    }
  }

  // One line of Table's file.
  void Line(const std::string& Table, const std::string& L) {
    static const std::regex hand(R"(^Hand #(\d+-\d+) - )");
    static const std::regex seat(R"(^Seat (\d+): (\S+) \(([+-]?)(\d+)\)(.*)$)");
    static const std::regex rebuy(R"(^(\S+) rebuys$)");
    static const std::regex addOn(R"(^(\S+) buys add-on$)");
    static const std::regex moved(R"(^(\S+) moved to Table (\d+)$)");
    std::smatch m;
    TTableState& t = tables_[Table];
    if (std::regex_search(L, m, hand)) {
      t.Hand = m[1];
      t.Summary = false;
      t.InHand = true;
      ++Hands;
    } else if (L == "** Summary **") {
      t.Summary = true;
    } else if (L.empty() && t.Summary) {
      t.InHand = false;  // the blank line closing the summary block
    } else if (std::regex_match(L, m, seat)) {
      const std::string name = m[2];
      const int64_t amount = std::stoll(m[4]);
      TEntry& e = players_[name];
      if (t.Summary) {
        if (m[3] == "-")
          e.Stack -= amount;
        else
          e.Stack += amount;
        return;
      }
      const bool known = !e.Hand.empty();
      const bool carried = !e.Table.empty() && e.Table != Table;  // at a new table (not his first)
      if (carried) ++Carried;
      if (known && e.Purchased > 0 && e.Stack == amount) {
        // A stack that grew between two hands, by what he bought.
        ++Bought;
        if (carried) ++BoughtAcrossMove;
        if (Grown.size() < 5 && carried)
          Grown.push_back(name + " ended hand " + e.Hand + " (" + e.Table + ") with " +
                          std::to_string(e.Stack - e.Purchased) + ", bought" + e.Where +
                          ", started hand " + t.Hand + " (" + Table + ") with " + std::to_string(amount));
      }
      if (known && e.Stack != amount)
        Faults.push_back(name + " starts hand " + t.Hand + " (" + Table + ") with " + std::to_string(amount) +
                         " but ended hand " + e.Hand + " (" + e.Table + ") with " +
                         std::to_string(e.Stack - e.Purchased) +
                         (e.Purchased ? " + " + std::to_string(e.Purchased) + " bought" : ""));
      e.Stack = amount;
      e.Table = Table;
      e.Hand = t.Hand;
      e.Purchased = 0;
      e.Where.clear();
    } else if (std::regex_match(L, m, rebuy)) {
      Buy(m[1], start_, Table, t);
      ++Rebuys;
    } else if (std::regex_match(L, m, addOn)) {
      Buy(m[1], addOn_, Table, t);
      ++AddOns;
    } else if (std::regex_match(L, m, moved)) {
      ++Moves;
    }
  }

  // Name's stack as the lines tell it (Start, or a line, named him).
  const TEntry& Of(const std::string& Name) const { return players_.at(Name); }

  std::vector<std::string> Faults;

 private:
  struct TTableState {
    std::string Hand;
    bool Summary = false;
    bool InHand = false;  // between a hand's header and its summary's end
  };
  void Buy(const std::string& Name, int64_t Chips, const std::string& Table, const TTableState& T) {
    TEntry& e = players_[Name];
    e.Stack += Chips;
    e.Purchased += Chips;
    e.Where += " " + std::to_string(Chips) + " at " + Table + (T.InHand ? " in hand " + T.Hand : " between hands");
  }
  const int64_t start_, addOn_;
  std::map<std::string, TEntry> players_;
  std::map<std::string, TTableState> tables_;
  std::map<std::string, size_t> read_;
  std::map<std::string, std::string> partial_;
};

}  // namespace tabletest
