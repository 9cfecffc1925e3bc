// Fills the service's hooks (server/core/server_hooks.h) with the player
// side's steps: the e-mail lists, blacklist and player-data stores at
// start-up (and the player-data writer's stop and expiry), the listeners and TLS handlers at start-up and shutdown, the
// served client files, images and sounds at game-server start and stop, and
// the connection sweep of the timer thread. DVService's main calls it before
// the service starts.
#pragma once

void RegisterPlayerServiceHooks();
