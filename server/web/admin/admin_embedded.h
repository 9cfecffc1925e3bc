// The admin console's files built into the program (see
// server/web/admin/CMakeLists.txt): the five AdminSource files and the 18
// AdminImage files, each list in its served order. Generated tables; the bytes
// are read-only for the whole run.
#pragma once

#include <span>

#include "server/web/embedded_file.h"

std::span<const TEmbeddedFile> AdminSourceFiles();
std::span<const TEmbeddedFile> AdminImageFiles();
