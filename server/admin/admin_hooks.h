// Wiring of the administration side into the service: the one TAdminSide
// object that the libraries below reach through server/core/admin_side.h.
#pragma once

// Registers the side. REQUIRES: on the main thread before the service starts.
void RegisterAdminHooks();
