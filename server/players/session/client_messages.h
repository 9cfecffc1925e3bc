// The vocabulary of the browser player client: every message it sends is one
// flat JSON object whose "Response" names one of the 54 entries below. Only
// these names dispatch; the look-up ignores ASCII case ("login" reaches Login)
// and nothing else (no prefix, no trimming, no other script's case folding).
//
// Pure data and a pure look-up; safe from any thread.
#pragma once

#include <array>
#include <string_view>

enum class TClientMessage : unsigned char {
  AddChips, Balance, BalanceReset, Button, ChangeAccount, Chat, CloseTable, Debug, EndBreakRequest, FAQ,
  GameSelected, ICMChopRequest, ICMChopSelect, LeaveSeat, LobbyChat, Login, LoginRequest, Logins, Logout,
  LogoutRequest, MixedChoice, NewAccount, News, OpenTable, Permissions, PlayerNote, PlayerSearch,
  PlayerSettings, Pong, Reconnect, RefreshLists, Register, RegisterPay, RegisterRequest, RequestSeat,
  ResendValCode, ResetPassword, ResignTournament, RingGameLobby, RSVP, RunItTwice, Session, SitOut,
  StartCode, StartNow, Straddle, Suspend, TableInfo, TableSelect, Tickets, TournamentLobby, Transactions,
  Transfer, Unregister,
};

inline constexpr int kClientMessageCount = 54;

// Which part of the protocol a message belongs to.
enum class TMessageGroup : unsigned char { Tables, Login, SelfService };

struct TClientMessageInfo {
  std::string_view Name;  // as the client writes it
  TClientMessage Id;
  TMessageGroup Group;
};

// The 54 entries in alphabetical order (the order of the client's manual).
const std::array<TClientMessageInfo, kClientMessageCount>& ClientMessages();

// The entry whose name equals Response without regard to ASCII case, or
// nullptr when the name is none of the 54.
const TClientMessageInfo* FindClientMessage(std::string_view Response);
