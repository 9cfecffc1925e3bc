// The ICM chop's arithmetic: each player's expected prize under the
// Independent Chip Model, and the shares of a chop offer.
//
// The model: the chance that a player takes the best place still open is his
// share of the chips still in play. The equity is exact: a walk over the sets
// of players that hold the top places (at most 2^10 sets, each visited once),
// where the chance of a set is the sum over its orders, carried forward as
// the sets grow. Only sets smaller than the number of paid places are
// expanded, so the work is at most 10 * 2^10 steps.
//
// The shares are whole units of MinPrize, rounded half to even; the chip
// leader takes what the others' shares leave, so the shares add up to the
// prizes of the places the players can still take, to the unit.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "server/core/event_log.h"
#include "server/players/session/table_packets.h"
#include "server/tournaments/tournament.h"
#include "shared/json_text.h"

namespace {
constexpr int kIcmMaxPlayers = 10;
constexpr double kIcmMaxChips = 9007199254740992.0; // 2^53: exact as a double
} // namespace

bool TTournament::IcmEquities(int Players, int Places, const int64_t *Stacks,
                              const double *Prizes, double *Equities) {
  if (Players < 2 || Players > kIcmMaxPlayers || Places < 1 ||
      Places > Players || !Stacks || !Prizes || !Equities)
    return false;
  double total = 0;
  std::array<double, kIcmMaxPlayers> s{};
  for (int i = 0; i < Players; ++i) {
    if (Stacks[i] < 1)
      return false;
    s[static_cast<size_t>(i)] = static_cast<double>(Stacks[i]);
    total += s[static_cast<size_t>(i)];
  }
  if (total > kIcmMaxChips)
    return false;
  for (int k = 0; k < Places; ++k)
    if (!std::isfinite(Prizes[k]) || Prizes[k] < 0)
      return false;

  const unsigned full = 1u << Players;
  std::vector<double> chance(
      full, 0.0); // chance that exactly this set holds the top places
  std::vector<double> chips(full, 0.0); // chips of the set
  for (unsigned m = 1; m < full; ++m) {
    const int low = std::countr_zero(m);
    chips[m] = chips[m & (m - 1)] + s[static_cast<size_t>(low)];
  }
  std::array<double, kIcmMaxPlayers> eq{};
  chance[0] = 1.0;
  // Sets in increasing order: every subset of a set comes before it.
  for (unsigned m = 0; m < full; ++m) {
    const double c = chance[m];
    if (c == 0.0)
      continue;
    const int placed = std::popcount(m);
    if (placed >= Places)
      continue;
    const double left = total - chips[m];
    const double prize = Prizes[placed];
    for (int j = 0; j < Players; ++j) {
      const unsigned bit = 1u << j;
      if (m & bit)
        continue;
      const double p = c * s[static_cast<size_t>(j)] / left;
      eq[static_cast<size_t>(j)] += p * prize;
      chance[m | bit] += p;
    }
  }
  for (int i = 0; i < Players; ++i)
    Equities[i] = eq[static_cast<size_t>(i)];
  return true;
}

bool TTournament::CompareChipsDesc(const TTourneyPlayer *A,
                                   const TTourneyPlayer *B) {
  return A->Chips > B->Chips;
}

bool TTournament::ICMChopCalc(const std::string &TableID,
                              std::vector<TTourneyPlayer *> &SeatList) {
  std::stable_sort(SeatList.begin(), SeatList.end(), CompareChipsDesc);
  const int n = static_cast<int>(SeatList.size());
  std::string packet;
  {
    TWriteGuard g(Lock);
    if (n < 2 || n > kIcmMaxPlayers || PrizePlaces < 1)
      return false;
    std::array<int64_t, kIcmMaxPlayers> stacks{};
    std::array<double, kIcmMaxPlayers> prizes{}, eq{};
    for (int i = 0; i < n; ++i)
      stacks[static_cast<size_t>(i)] = SeatList[static_cast<size_t>(i)]->Chips;
    int k = 0;
    TMoney pool = 0;
    for (int place = 1;
         place <= PrizePlaces && place <= n && place <= kMaxPrizePlaces;
         ++place) {
      prizes[static_cast<size_t>(k++)] =
          static_cast<double>(Prizes[static_cast<size_t>(place)]);
      pool += Prizes[static_cast<size_t>(place)];
    }
    if (!IcmEquities(n, k, stacks.data(), prizes.data(), eq.data())) {
      LogData.AddError("ICM Chop error for " + FGameID);
      return false;
    }
    const TMoney unit = MinPrize > 0 ? MinPrize : 1;
    TMoney rest = pool;
    for (int i = 1; i < n; ++i) {
      // nearbyint under the default mode rounds halves to even.
      const auto units = static_cast<TMoney>(std::nearbyint(
          eq[static_cast<size_t>(i)] / static_cast<double>(unit)));
      SeatList[static_cast<size_t>(i)]->ICMShare = units * unit;
      rest -= units * unit;
    }
    SeatList[0]->ICMShare = rest;

    TStringList payouts, players, chipsList, chops;
    for (int place = 1; place <= k; ++place)
      payouts.Add(CurrToText(Prizes[static_cast<size_t>(place)]));
    for (TTourneyPlayer *p : SeatList) {
      players.Add(p->Player);
      chipsList.Add(std::to_string(p->Chips));
      chops.Add(CurrToText(p->ICMShare));
      p->ICMResponse.clear();
    }
    TStringList pk;
    PacketAddText(pk, "Command", "ICMChopCalc");
    PacketAddText(pk, "Table", TableID);
    PacketAddText(pk, "Type", "T");
    PacketAddText(pk, "Show", "Yes");
    pk.AddPair("Payouts", ListToJSONArray(payouts, true));
    pk.AddPair("Players", ListToJSONArray(players, true));
    pk.AddPair("Stacks", ListToJSONArray(chipsList, true));
    pk.AddPair("Chops", ListToJSONArray(chops, true));
    packet = pk.Text();
  }
  // The offers after the lock: a session is never locked under a tournament
  // by this path. A player without a session gets nothing and can only time
  // out.
  for (TTourneyPlayer *p : SeatList)
    SendPlayerPacket(p->Player, packet);
  return true;
}
