// What a tournament tells others (sessions, consoles, the lobby lists) is
// queued under its write lock and sent after it (TTournament::FlushNotices),
// so a tournament never holds its lock while a session or console locks
// itself. These helpers build the common notices.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "server/core/language_keys.h"
#include "server/core/language_table.h"
#include "server/core/money.h"

class TTournament;

// Queues the system chat Key (placeholders filled in every slot) to every
// table of the tournament, also written into the hand histories.
// REQUIRES: the tournament's write lock.
void QueueSystemChat(TTournament& T, TLangKey Key, std::initializer_list<std::string_view> Values);

// The refund notice of one player in every slot: DealerRefundedChips when the
// currency's display template, trimmed, is exactly "%1%", else
// DealerRefundedCurrency; the amount through the template.
TLangTexts RefundNoticeTexts(std::string_view Player, TMoney Amount, bool Primary);
