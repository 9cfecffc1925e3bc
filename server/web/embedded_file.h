// A file built into the program (see cmake/DorvikEmbed.cmake): its name, the
// MIME type it is served with, and its bytes, which live in the program's
// read-only data for the whole run and are used in place, never copied.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct TEmbeddedFile {
  const char* Name;
  const char* Mime;
  const unsigned char* Begin;
  const unsigned char* End;

  size_t Size() const { return static_cast<size_t>(End - Begin); }
};

// The entry of `files` named `name` without regard to ASCII case; nullptr when
// there is none.
inline const TEmbeddedFile* FindEmbeddedFile(std::span<const TEmbeddedFile> files, std::string_view name) {
  for (const TEmbeddedFile& f : files) {
    std::string_view n(f.Name);
    if (n.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i) {
      char a = n[i], b = name[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
      same = a == b;
    }
    if (same) return &f;
  }
  return nullptr;
}
