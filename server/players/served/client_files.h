// The client's five static files (markup, jQuery, style sheet, script,
// manifest), loaded from the program when the game server starts and freed
// when it stops, and the wrapping sum of their CRCs that every link of the
// client page carries.
//
// Thread safety: as the image list (media_files.h): the list is published as
// a shared pointer under its own lock; readers take a copy and let go.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "server/players/served/media_files.h"

void LoadClientFiles();
void FreeClientFiles();
// The published list (ClientHtm, JQueryMinJs, PokerMinCss, PokerMinJs,
// Manifest, unsorted); nullptr while the game server is stopped.
std::shared_ptr<const TMemFileList> ClientSourceFiles();
std::shared_ptr<const TMemFile> FindClientFile(std::string_view Name);
uint32_t ClientSourceCrc();
