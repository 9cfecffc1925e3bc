// Masked cards: a player's hole cards ("ECards") and hand values
// ("HandHelper") go to him alone, each value XORed with key bytes of
// SHA256Hex(Seed + Salt), where Seed is the session's login secret and Salt a
// fresh 16-hex-digit salt (8 bytes of the random source) that travels along.
//
//   ECards:     key byte i (1..6) = hex digits 2i-1..2i of the key text;
//               Card<i> = two upper-case hex digits of (card code XOR key byte)
//   HandHelper: key = the first 8 hex digits of the key text read as one
//               big-endian 32-bit number; HRank/LRank = eight upper-case hex
//               digits of (value XOR key); HSalt and LSalt are independent;
//               a Low of 0xFFFFFF (no qualifying low) is sent as 0.
//
// Thread safety: both senders run on the calling engine thread; the salt draw
// takes the random source's lock, the seed is read under the session's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The masking arithmetic, shared with the tests and the vectors file.
std::string MaskKeyText(std::string_view Seed, std::string_view Salt);
std::string MaskCard(std::string_view KeyText, int Index /*1..6*/, int Card);
std::string MaskHandValue(std::string_view KeyText, uint32_t Value);

void SendECards(std::string_view Player, std::string_view Table, std::string_view Type, std::string_view Hand,
                const std::array<int, 6>& Cards, bool Show);
void SendHandHelper(std::string_view Player, std::string_view Table, std::string_view Type, uint32_t High,
                    uint32_t Low, bool SixPlus);
