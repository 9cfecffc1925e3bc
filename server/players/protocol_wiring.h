// Registers the player protocol with the live server: the client-message
// dispatcher with the sessions' execute pass, the world the handlers read
// and queue on, the timer's session sweep and the stop's logout of every
// session. REQUIRES: before the service starts.
#pragma once

void RegisterPlayerProtocol();
