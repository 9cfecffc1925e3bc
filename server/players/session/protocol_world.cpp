/*
 * Holds the one process-wide world that the message handlers reach through ProtocolWorld(). Slot()
 * keeps the shared pointer and starts it off with an empty world, so a call made before
 * registration gets neutral answers (empty lists, 0, false or "") instead of a null dereference.
 * SetProtocolWorld() swaps the pointer without a lock, so it has to run before handlers do.
 */
#include <atomic>

#include "server/players/session/protocol_ports.h"

namespace {

// The world while nothing is registered: no games, no sessions, no lists.
class TEmptyWorld final : public TProtocolWorld {
 public:
  std::vector<std::string> RingIDs() override { return {}; }
  std::optional<TRingFacts> Ring(const std::string&) override { return std::nullopt; }
  void RingQueue(const std::string&, const std::string&) override {}
  bool RingIsDupeIP(const std::string&, const std::string&) override { return false; }
  int RingWaitPosition(const std::string&, const std::string&) override { return 0; }
  int RingWaitLanguage(const std::string&, const std::string&) override { return 0; }
  int RingPlayerToSeat(const std::string&, const std::string&) override { return 0; }
  bool RingStartByCode(const std::string&) override { return false; }
  std::vector<std::string> TourneyIDs() override { return {}; }
  std::optional<TTourneyFacts> Tourney(const std::string&) override { return std::nullopt; }
  void TourneyQueue(const std::string&, const std::string&) override {}
  bool TourneyTableQueue(const std::string&, int, const std::string&) override { return false; }
  int TourneyWaitPosition(const std::string&, const std::string&) override { return 0; }
  int TourneyWaitLanguage(const std::string&, const std::string&) override { return 0; }
  std::string TourneySeatedTable(const std::string&, const std::string&) override { return ""; }
  bool TourneyUnregLogout(const std::string&) override { return false; }
  void TourneyStartByCode(const std::string&) override {}
  std::string TableInfoPacket(const std::string&, const std::string&, int) override { return ""; }
  std::string PlayerInfoPacket(const std::string&, const std::string&) override { return ""; }
  std::string WaitingPacket(const std::string&, const std::string&) override { return ""; }
  // SendRingLobby and SendTourneyLobby are not overridden: their defaults pass this "" to
  // SendJSON, which by the port's contract then sends nothing.
  std::string RingLobbyPacket(int) override { return ""; }
  std::string TourneyLobbyPacket(int) override { return ""; }
  std::string PlayerNotesPacket(const std::string&) override { return ""; }
  TMoney RingGamesInPlay(const std::string&, bool) override { return 0; }
  void SendChat(const std::string&, const std::string&, const std::string&, const std::vector<std::string>&,
                const std::vector<std::string>&, const std::string&) override {}
  void SendLobbyChat(const std::string&, const std::string&, const std::string&, const std::string&) override {}
  void SendPlayerMessage(const std::string&, const std::string&, const std::string&) override {}
  // The contract of SendFullLogins includes LogStage 2, so the stage moves on even though there is
  // no list to send.
  void SendFullLogins(TSessionPort& S) override { S.SetLogStage(2); }
  void RefreshLogins(TSessionPort&) override {}
  void NewLogin(TSessionPort&) override {}
  void NewLogout(TSessionPort&, bool) override {}
  std::shared_ptr<TSessionPort> PlayerSession(const std::string&, const std::string&) override { return nullptr; }
  std::vector<std::shared_ptr<TSessionPort>> SessionSnapshot() override { return {}; }
};

// Built on first use, which the language makes thread-safe. Returned by reference so that
// SetProtocolWorld can replace the pointer itself.
std::shared_ptr<TProtocolWorld>& Slot() {
  static std::shared_ptr<TProtocolWorld> world = std::make_shared<TEmptyWorld>();
  return world;
}

}  // namespace

// The reference owns nothing: it holds good only while that world stays registered.
TProtocolWorld& ProtocolWorld() { return *Slot(); }

void SetProtocolWorld(std::shared_ptr<TProtocolWorld> World) {
  // A null World becomes an empty one, so the pointer dereferenced by ProtocolWorld() is never
  // null. The previous world is destroyed here if nobody else holds it.
  Slot() = World ? std::move(World) : std::make_shared<TEmptyWorld>();
}
