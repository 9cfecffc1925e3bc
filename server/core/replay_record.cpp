// The replay record's JSON text. Format (no whitespace):
//   {"Hand":s,"Game":s,"Board":s,"Board2":s,"Rabbit":[b,b,b,b,b],
//    "Dealer":n,"BringIn":n,"Pots":n,"Total":m,"Rake":m,
//    "Seat":[n x10],"Name":[s x10],"Stack":[m x10],"Avatar":[n x10],
//    "AvatarCrc":[s x10],"Cards":[s x10],"Action":[s x10]}
// s = JSONEscape'd text, b = true/false, n = decimal integer, m = an amount
// in the record's unit (AmountUnitText: CurrToText money or whole chips).
#include "server/core/replay_record.h"

#include "shared/json_text.h"

namespace {

template <typename T, size_t N, typename Fn>
void AppendArray(std::string& out, const char* name, const std::array<T, N>& items, Fn item) {
  out += '"';
  out += name;
  out += "\":[";
  for (size_t i = 0; i < N; ++i) {
    if (i) out += ',';
    item(out, items[i]);
  }
  out += ']';
}

void AppendText(std::string& out, const std::string& s) { AppendJSONEscape(out, s); }
void AppendInt(std::string& out, int32_t n) { out += std::to_string(n); }

}  // namespace

void ClearReplayRec(TReplayRec& Rec) {
  // Field by field, so the texts keep their buffers (the engine refills one
  // record every hand). A field added to the record must be cleared here too.
  static_assert(sizeof(TReplayRec) == 3376, "clear the new field of TReplayRec here");
  Rec.Hand.clear();
  for (auto& g : Rec.Game) g.clear();
  Rec.Board.clear();
  Rec.Board2.clear();
  Rec.Rabbit.fill(false);
  Rec.Dealer = Rec.BringIn = Rec.Pots = 0;
  Rec.Total = Rec.Rake = 0;
  Rec.Unit = TAmountUnit::Money;
  Rec.Seat.fill(0);
  for (auto& x : Rec.Name) x.clear();
  Rec.Stack.fill(0);
  Rec.Avatar.fill(0);
  for (auto& x : Rec.AvatarCrc) x.clear();
  for (auto& x : Rec.Cards) x.clear();
  for (auto& slot : Rec.Action)
    for (auto& x : slot) x.clear();
}

std::string ReplayToJSON(const TReplayRec& Rec, int Lang) {
  // A slot from outside the six would read past the arrays; it reads slot 0.
  const size_t slot = (Lang >= 0 && Lang < kLanguageSlots) ? static_cast<size_t>(Lang) : 0;
  std::string out;
  out.reserve(1024);
  out += "{\"Hand\":";
  AppendText(out, Rec.Hand);
  out += ",\"Game\":";
  AppendText(out, Rec.Game[slot]);
  out += ",\"Board\":";
  AppendText(out, Rec.Board);
  out += ",\"Board2\":";
  AppendText(out, Rec.Board2);
  out += ',';
  AppendArray(out, "Rabbit", Rec.Rabbit, [](std::string& o, bool b) { o += b ? "true" : "false"; });
  out += ",\"Dealer\":" + std::to_string(Rec.Dealer);
  out += ",\"BringIn\":" + std::to_string(Rec.BringIn);
  out += ",\"Pots\":" + std::to_string(Rec.Pots);
  out += ",\"Total\":" + AmountUnitText(Rec.Total, Rec.Unit);
  out += ",\"Rake\":" + AmountUnitText(Rec.Rake, Rec.Unit);
  out += ',';
  AppendArray(out, "Seat", Rec.Seat, AppendInt);
  out += ',';
  AppendArray(out, "Name", Rec.Name, AppendText);
  out += ',';
  AppendArray(out, "Stack", Rec.Stack, [&Rec](std::string& o, TMoney m) { o += AmountUnitText(m, Rec.Unit); });
  out += ',';
  AppendArray(out, "Avatar", Rec.Avatar, AppendInt);
  out += ',';
  AppendArray(out, "AvatarCrc", Rec.AvatarCrc, AppendText);
  out += ',';
  AppendArray(out, "Cards", Rec.Cards, AppendText);
  out += ',';
  AppendArray(out, "Action", Rec.Action[slot], AppendText);
  out += '}';
  return out;
}
