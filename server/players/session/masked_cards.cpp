/*
 * Sends a player's cards and hand values to his own session in masked form. Each sender first
 * looks up the session by player name and returns without sending when there is none. It then
 * draws a salt, derives the key text from seed and salt, and masks the values with it. The salt
 * goes into the same packet, so a client that holds the seed can derive the same key and undo the
 * XOR.
 */
#include "server/players/session/masked_cards.h"

#include <cstdio>

#include "server/core/random_source.h"
#include "server/players/session/player_session.h"
#include "server/players/session/session_index.h"
#include "shared/json_text.h"
#include "shared/sha256.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The width only pads with zeros and never cuts, so callers limit the value themselves.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// 16 upper-case hexadecimal digits: 8 bytes of the random source.
std::string NewSalt() { return RandomHex(8); }

}  // namespace

std::string MaskKeyText(std::string_view Seed, std::string_view Salt) {
  std::string text(Seed);
  text.append(Salt);
  return SHA256Hex(text);
}

std::string MaskCard(std::string_view KeyText, int Index, int Card) {
  // Index counts from 1 and each key byte takes two digits: index 3 reads positions 4 and 5.
  size_t at = static_cast<size_t>(2 * (Index - 1));
  int key = KeyText.size() >= at + 2 ? HexDigit(KeyText[at]) * 16 + HexDigit(KeyText[at + 1]) : 0;
  // Card 10 with key digits "3F" gives 0x0A XOR 0x3F = 0x35, sent as "35".
  return Hex(static_cast<uint32_t>((Card ^ key) & 0xFF), 2);
}

std::string MaskHandValue(std::string_view KeyText, uint32_t Value) {
  uint32_t key = 0;
  // Each digit moves the earlier ones up four bits, so the first digit ends up highest.
  for (size_t i = 0; i < 8 && i < KeyText.size(); ++i) key = key << 4 | static_cast<uint32_t>(HexDigit(KeyText[i]));
  return Hex(Value ^ key, 8);
}

void SendECards(std::string_view Player, std::string_view Table, std::string_view Type, std::string_view Hand,
                const std::array<int, 6>& Cards, bool Show) {
  auto s = session_index::OpenFirstByName(Player);
  if (!s) return;
  std::string salt = NewSalt();
  std::string key = MaskKeyText(s->Seed(), salt);
  TStringList p;
  PacketAddText(p, "Command", "ECards");
  PacketAddText(p, "Table", Table);
  PacketAddText(p, "Type", Type);
  PacketAddText(p, "Salt", salt);
  PacketAddText(p, "Hand", Hand);
  for (int i = 1; i <= 6; ++i)
    PacketAddText(p, "Card" + std::to_string(i), MaskCard(key, i, Cards[static_cast<size_t>(i - 1)]));
  PacketAddText(p, "Show", BoolToYesNo(Show));
  s->SendPacket(p);
}

void SendHandHelper(std::string_view Player, std::string_view Table, std::string_view Type, uint32_t High,
                    uint32_t Low, bool SixPlus) {
  auto s = session_index::OpenFirstByName(Player);
  if (!s) return;
  if (Low == 0xFFFFFF) Low = 0;
  std::string seed = s->Seed();
  // Two salts give two keys; under a single key, HRank XOR LRank would equal High XOR Low.
  std::string hsalt = NewSalt();
  std::string lsalt = NewSalt();
  TStringList p;
  PacketAddText(p, "Command", "HandHelper");
  PacketAddText(p, "Table", Table);
  PacketAddText(p, "Type", Type);
  PacketAddText(p, "HSalt", hsalt);
  PacketAddText(p, "LSalt", lsalt);
  PacketAddText(p, "HRank", MaskHandValue(MaskKeyText(seed, hsalt), High));
  PacketAddText(p, "LRank", MaskHandValue(MaskKeyText(seed, lsalt), Low));
  PacketAddText(p, "SixPlus", BoolToYesNo(SixPlus));
  s->SendPacket(p);
}
