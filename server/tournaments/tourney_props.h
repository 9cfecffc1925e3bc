// The 111 locked properties of a tournament, as one list that generates the
// fields, readers and writers of TTournament (tournament.h).
//
// Each entry is X(Kind, Type, Name):
//   RW   read and written by plain locked accessors;
//   VRW  the same, the reader overriding TTournamentIntf's;
//   VSW  the same, the writer overriding TTournamentIntf's;
//   VRWS the same, reader and writer overriding TTournamentIntf's;
//   AVRW VRW whose reader takes no lock: the writers (under the lock) mirror
//        the field in an atomic F##Name##Mirror, which the reader loads (a
//        table's thread reads GameStatus on every step);
//   CW   a writer that does more than store (written out in tournament.cpp);
//   RO   read-only to everyone else (the tournament's own player-list rebuild
//        sets it).
// The field is F##Name. Types: int32_t (Integer), uint32_t (Cardinal), TMoney
// (Currency), int64_t (chip figures and the run number), bool, std::string,
// and the two enumerations.
#pragma once

// Definition fields, in declared order (each the stored form of a setting,
// with the run values NetBonus and TourneyNumber among them).
#define DV_TRNY_DEFINITION_PROPS(X)          \
  X(RW, int32_t, AddOnChips)                 \
  X(RW, std::string, AutoChop)               \
  X(VRW, bool, AutoStart)                    \
  X(RW, int32_t, BankClock)                  \
  X(RW, bool, BankSync)                      \
  X(RW, int32_t, BankReset)                  \
  X(RW, std::string, Blinds)                 \
  X(RW, std::string, BonusTicket)            \
  X(RW, TMoney, Bounty)                      \
  X(RW, int32_t, BreakInterval)              \
  X(RW, bool, BreakSync)                     \
  X(RW, int32_t, BreakTime)                  \
  X(RW, int32_t, BringInPercent)             \
  X(VRW, TMoney, BuyIn)                       \
  X(VRW, bool, CanResign)                     \
  X(RW, std::string, Creator)                \
  X(RW, std::string, Description)            \
  X(RW, int32_t, DisconBank)                 \
  X(VRW, TMoney, EntryFee)                    \
  X(VRW, std::string, GameID)                \
  X(RW, std::string, GameType)               \
  X(RW, int32_t, LatePenalty)                \
  X(RW, int32_t, LateRegMinutes)             \
  X(RW, uint32_t, LevelDuration)             \
  X(CW, int32_t, MaxEntrants)                \
  X(RW, int32_t, MaxRebuys)                  \
  X(RW, int32_t, MaxReentries)               \
  X(RW, int32_t, MaxRuns)                    \
  X(VRW, int32_t, MinPlayers)                 \
  X(CW, std::string, MixedList)              \
  X(RW, std::string, MultiplyBonus)          \
  X(RW, TMoney, NetBonus)                    \
  X(RW, int32_t, NoShowMinutes)              \
  X(RW, std::string, Note)                   \
  X(VRW, std::string, Password)              \
  X(VRW, std::string, PermObserve)           \
  X(VRW, std::string, PermObserverChat)       \
  X(VRW, std::string, PermPlayerChat)         \
  X(VRW, std::string, PermRegister)          \
  X(VRW, std::string, PermUnregister)        \
  X(RW, std::string, PermVisible)            \
  X(VRW, bool, PrimaryCurrency)               \
  X(VRW, bool, PrivateGame)                  \
  X(RW, std::string, Payout)                 \
  X(RW, bool, PayoutFractions)               \
  X(CW, std::string, PayoutTickets)          \
  X(RW, bool, PKOBounty)                     \
  X(RW, int32_t, PlayerChopMax)              \
  X(RW, TMoney, PrizeBonus)                  \
  X(VRW, TMoney, RebuyCost)                   \
  X(VRW, TMoney, RebuyFee)                    \
  X(VRW, int32_t, RebuyLevels)               \
  X(RW, int32_t, RebuyThreshold)             \
  X(VRW, int32_t, RecurMinutes)               \
  X(RW, int32_t, ResetSeconds)               \
  X(VRW, int32_t, RegMinutes)                 \
  X(CW, int32_t, SeatsPerTable)              \
  X(RW, bool, Shootout)                      \
  X(VRW, int32_t, StartCode)                 \
  X(RW, bool, StartFull)                     \
  X(RW, int32_t, StartingChips)              \
  X(RW, int32_t, StartMin)                   \
  X(VRW, std::string, StartTime)             \
  X(VRW, int32_t, StartTimeHold)              \
  X(RW, bool, SuspendChatAllIn)              \
  X(VRW, std::string, TableColorOff)          \
  X(VRW, std::string, TableColorOn)           \
  X(RW, std::string, TableGraphic)           \
  X(RW, std::string, TableGraphicFinal)      \
  X(VRW, std::string, Ticket)                \
  X(VRW, bool, TicketFunded)                 \
  X(VRW, bool, TicketRequired)               \
  X(RW, int64_t, TourneyNumber)              \
  X(RW, int32_t, TurnClock)                  \
  X(RW, int32_t, TurnWarning)                \
  X(VRW, bool, UnregLogout)

// Run-state fields, in declared order.
#define DV_TRNY_RUN_PROPS(X)                 \
  X(RW, int32_t, AddOnCount)                 \
  X(VRW, bool, AddOnPeriod)                  \
  X(RW, bool, ICMChopOK)                     \
  X(RW, bool, ICMChopAccepted)               \
  X(RW, bool, EndBreakEarly)                 \
  X(RW, int32_t, Entrants)                   \
  X(RW, bool, FinalAfterLate)                \
  X(AVRW, TTrnyStatus, GameStatus)           \
  X(RW, std::string, GraphicID)              \
  X(RW, std::string, GraphicFinalID)         \
  X(RW, bool, LastGame)                      \
  X(RW, int32_t, LateEntrants)               \
  X(RW, bool, LateRegPeriod)                 \
  X(RW, int32_t, Level)                      \
  X(RW, uint32_t, LevelStart)                \
  X(RW, bool, MoneyPaid)                     \
  X(RW, int32_t, NextBreak)                  \
  X(RW, int64_t, NoShowChips)                \
  X(RW, int32_t, NoShowCount)                \
  X(RW, int32_t, NoShowTickets)              \
  X(RW, bool, PauseAfterHand)                \
  X(VRWS, bool, PreRegPeriod)                  \
  X(RW, int32_t, RebuyCount)                 \
  X(VRW, bool, RebuyPeriod)                  \
  X(RW, int32_t, RunCount)                   \
  X(RW, bool, EjectNoShows)                  \
  X(RW, uint32_t, PauseTime)                 \
  X(RO, int64_t, StackAverage)               \
  X(RO, int64_t, StackLargest)               \
  X(RO, int64_t, StackSmallest)              \
  X(VRWS, int32_t, StartMinutes)               \
  X(VSW, TStartReason, StartReason)           \
  X(VSW, bool, StopReset)                     \
  X(RW, uint32_t, TrnyStart)                 \
  X(RW, int32_t, Uniques)

#define DV_TRNY_PROPS(X) DV_TRNY_DEFINITION_PROPS(X) DV_TRNY_RUN_PROPS(X)
