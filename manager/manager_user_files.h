// Files the manager writes for the desktop user who started it through sudo
// or pkexec: the desktop link and the settings export.
//
// Run as root, the manager never writes through a path that user controls:
// the folder is opened once, checked by its descriptor, and the file is
// written by a child process that runs as the user (the user's uid, gid and
// no other groups), so the kernel checks the user's own rights and the file
// is the user's. The file is created exclusively under a fresh name and
// renamed over the target, so whatever the user planted there (a link) is
// replaced, never followed.
//
// Everything here runs on the window thread; the child lives only for the
// write.
#pragma once

#include <string>

// The desktop link: as the invoking user when root was started through sudo
// or pkexec, after checking that the folder lies in that user's home and is
// the user's own; else as this process. Answers "" or the error text.
std::string WriteDesktopFile(const std::string& Path, const std::string& Text);

// The export: as the invoking user when root was started through sudo or
// pkexec and the chosen folder is that user's own (the file is then the
// user's); else as this process. Answers "" or the error text.
std::string WriteExportFile(const std::string& Path, const std::string& Text);
