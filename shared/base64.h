// Base64 text of bytes (standard alphabet "A".."Z", "a".."z", "0".."9", "+",
// "/", with "=" padding, no line breaks). Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string Base64Encode(const void* Bytes, size_t Size);
inline std::string Base64Encode(std::string_view Bytes) { return Base64Encode(Bytes.data(), Bytes.size()); }
