// MIME types by file extension, for files served from a folder.
// Pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>

// The type for the extension of `fileName` (without regard to ASCII case);
// "application/octet-stream" when unknown.
std::string MimeTypeForFile(std::string_view fileName);
