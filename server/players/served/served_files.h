// The served files as the game server starts and stops them: the client
// files, images and sounds loaded with the current settings (custom files
// from the setting paths and the data folder), their checksums, avatar count
// and table names published into GlobalVar, unusable custom files reported to
// the error log; and the client page built from the current settings.
// Call StartServedFiles before the server is marked running and
// StopServedFiles after it is marked stopped.
#pragma once

#include <string>

#include "server/players/served/client_page.h"
#include "server/players/served/media_files.h"

TMediaSettings MediaSettingsFromSetup();
TClientPageSettings ClientPageSettingsFromSetup();

// Throws when a built-in file is missing (a broken build).
void StartServedFiles();
void StopServedFiles();

// The page for one request, with the settings as they stand now.
std::string BuildClientPage(const TClientPageRequest& Request);
