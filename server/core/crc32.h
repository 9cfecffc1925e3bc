// CRC-32 (the reflected polynomial EDB88320, as in zip and PNG) used to tag
// served files and the site URL. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// CRC-32 (start all ones, final inversion) over the low byte of each UTF-16
// unit of Text. Text is UTF-8: an ASCII text gives the standard CRC-32 of its
// bytes; a character above U+00FF contributes only the low byte of each of its
// UTF-16 units; a stray byte that is not UTF-8 counts as the character of that
// byte value.
uint32_t StringCrc32(std::string_view Text);

// Runs the CRC over Size bytes without initial or final inversion: the caller
// starts with 0xFFFFFFFF and inverts at the end.
void UpdateCrc32(uint32_t& Crc, const void* Buffer, size_t Size);

// CRC-32 (start all ones, final inversion) of a buffer.
uint32_t BufferCrc32(const void* Data, size_t Size);

// CRC-32 of the whole file's bytes; 0 when FileName is empty or the file does
// not exist or cannot be read.
uint32_t FileCrc32(const std::string& FileName);
