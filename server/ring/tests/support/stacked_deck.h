// Card texts for stacked decks in scripted-hand tests: "Ah" -> card code,
// "Ah Kd 2c" -> the codes in order (THandEngine::StackDeck deals them first).
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "server/ring/cards.h"

inline TCard C(const std::string& t) {
  static const std::string ranks = "23456789TJQKA";
  static const std::string suits = "cdhs";
  return MakeCard(static_cast<int>(ranks.find(t[0])) + 2, static_cast<int>(suits.find(t[1])) + 1);
}

inline std::vector<TCard> Deck(const std::string& cards) {
  std::vector<TCard> out;
  std::istringstream in(cards);
  std::string w;
  while (in >> w) out.push_back(C(w));
  return out;
}
