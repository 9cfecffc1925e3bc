/*
 * Maps a file name to a MIME type by cutting out its last extension, lowercasing it and looking it
 * up in a constant table by binary search. The table must stay in byte order with lowercase keys,
 * or lookups miss entries. Text types come back without a charset parameter.
 */
#include "platform/net/mime_types.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by extension for the binary search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kTypes{{
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"manifest", "application/manifest+json"},
    {"map", "application/json"},
    {"md", "text/markdown"},
    {"mid", "audio/midi"},
    {"mjs", "text/javascript"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"oga", "audio/ogg"},
    {"ogg", "audio/ogg"},
    {"ogv", "video/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/wav"},
    {"weba", "audio/webm"},
    {"webm", "video/webm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
}};

}  // namespace

std::string MimeTypeForFile(std::string_view fileName) {
  // Directories go first, so a dot in one is not taken for the extension: "v1.2/readme" has none.
  size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the last extension counts: "a.tar.gz" gives "gz". A trailing dot gives an empty string,
  // which matches no entry.
  std::string ext(fileName.substr(dot + 1));
  for (auto& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  auto it = std::lower_bound(kTypes.begin(), kTypes.end(), std::string_view(ext),
                             [](const auto& e, std::string_view k) { return e.first < k; });
  // lower_bound yields the first key not less than the extension, so equality must still be
  // checked: "jsx" lands on "m4a", and "zzz" on end(), which must not be dereferenced.
  if (it != kTypes.end() && it->first == ext) return std::string(it->second);
  return "application/octet-stream";
}
