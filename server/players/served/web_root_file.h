// Files served from a folder of the data folder (WebRoot, Graphics): a path
// from a client is confined to its folder.
#pragma once

#include <string>

// The file under `webRoot` that the router path names, or "" when the path
// is unsafe or names no regular file there: after decoding, the path is split
// on both separators, any "." or ".." segment and any NUL is refused, each
// segment is looked up without case (the router lowers paths), and the file is
// served only when its canonical path lies under the folder.
std::string WebRootFile(const std::string& webRoot, const std::string& path);
