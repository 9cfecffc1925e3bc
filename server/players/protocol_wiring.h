// Registers the player protocol with the live server: the client-message
// dispatcher with the sessions' execute pass, the world the handlers read
// and queue on, the timer's session sweep and the stop's logout of every
// session. REQUIRES: before the service starts.
#pragma once

#include <memory>

#include "server/players/session/player_execute.h"

class TProtocolWorld;

void RegisterPlayerProtocol();
// The dispatcher RegisterPlayerProtocol installs (the protocol handlers over
// the live session port); tests wrap it to order two connections' messages.
TPacketDispatcher LivePacketDispatcher();
// The world over the live game lists and sessions (what RegisterPlayerProtocol
// registers); tests read the games' facts through it.
std::shared_ptr<TProtocolWorld> MakeLiveProtocolWorld();
