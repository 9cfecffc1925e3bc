// The player client's files built into the program: images, sounds, markup,
// scripts, style sheet and manifest (see server/web/client/CMakeLists.txt for
// the names). Generated table; the bytes are read-only for the whole run.
#pragma once

#include <span>

#include "server/web/embedded_file.h"

std::span<const TEmbeddedFile> ClientEmbeddedFiles();
