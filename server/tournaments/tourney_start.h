// The start of a tournament's run and the start-now vote (the tournament's
// own thread). RegisterTourneyTableHooks puts them, with the table factory,
// into TourneyTableHooks() at start-up.
#pragma once

#include <functional>
#include <string>

class TTournament;

// A draw in 0..N-1 (production: RandomBelow).
using TStartDraw = std::function<int(int N)>;
// The draw CheckStart uses. REQUIRES: replaced only while no tournament starts.
TStartDraw& StartDrawSeam();

// Decides the start and, on a start, seats the field (see tourney_start.cpp).
void CheckStart(TTournament& T);
// The same with the given draws; answers whether the run started.
bool CheckStartWith(TTournament& T, const TStartDraw& Draw);
// A registered player's start-now vote: his entry becomes Player=Checked|lang.
void ProcessStartNow(TTournament& T, const std::string& Player, const std::string& Checked);

// Fills TourneyTableHooks() (factory, CheckStart, ProcessStartNow).
// REQUIRES: before the service starts.
void RegisterTourneyTableHooks();
