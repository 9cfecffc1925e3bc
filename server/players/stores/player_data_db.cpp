/*
 * Keeps players' notes, settings and balance ledger in one SQLite file. Writes become records, a
 * command name followed by its values, for the SQL listed in Commands(); reads run a SELECT
 * through Store.Read and gather the rows into JSON arrays or string lists. OpenDB comes first: it
 * opens the file, registers the name-folding SQL function and only then starts the writer. Note
 * text is scrambled by SaveNote and unscrambled by GetNotes, while GetNotesAPI unscrambles only
 * the labels row. The hooks at the end tie the store to the service and to the account books.
 */
#include "server/players/stores/player_data_db.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <utility>

#include "server/core/global_var.h"
#include "server/core/server_hooks.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"
#include "server/core/time_text.h"
#include "server/players/accounts/account_hooks.h"
#include "shared/base64.h"
#include "shared/json_text.h"
#include "shared/text_case.h"

TPlayerData PlayerData;

namespace {

constexpr const char* kFileName = "PlayerData.db";
constexpr const char* kLabels = "*labels*";
// The SQL function that folds a name the way the account list compares names.
constexpr const char* kFoldFunction = "dv_foldcase";

// The keys on Notes and Settings are what make REPLACE overwrite the earlier row. Transactions has
// no key, so two equal changes in the same second are both kept.
const std::array<std::string, 4> kSchema = {
    "CREATE TABLE Notes (Author TEXT, Subject TEXT, Color TEXT, Chat TEXT, Note TEXT, PRIMARY KEY (Author, "
    "Subject))",
    "CREATE TABLE Settings (Player TEXT PRIMARY KEY, Value TEXT)",
    "CREATE TABLE Transactions (Date TEXT, Player TEXT, Currency TEXT, Change TEXT, Balance TEXT, Source TEXT)",
    "CREATE INDEX Date_Player ON Transactions (Date, Player)"};

// The names must match the first field of the queued records, and the placeholders their remaining
// values in order and number; this is why DeleteNotesSubject is queued with the player twice.
std::vector<TWriteCommand> Commands() {
  return {
      {"AddTransaction",
       "INSERT INTO Transactions (Date, Player, Currency, Change, Balance, Source) VALUES(?, ?, ?, ?, ?, ?)"},
      {"DeleteNotes", "DELETE FROM Notes WHERE Author = ?"},
      {"DeleteNotesSubject", "DELETE FROM Notes WHERE Author = ? OR Subject = ?"},
      {"DeleteSettings", "DELETE FROM Settings WHERE Player = ?"},
      {"ExpireTransactions", "DELETE FROM Transactions WHERE Date < ?"},
      {"SaveNote", "REPLACE INTO Notes (Author, Subject, Color, Chat, Note) VALUES(?, ?, ?, ?, ?)"},
      {"SaveNoteDelete", "DELETE FROM Notes WHERE Author = ? AND Subject = ?"},
      {"SaveSettings", "REPLACE INTO Settings (Player, Value) VALUES(?, ?)"},
  };
}

void FoldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // A NULL stays NULL, so a row without a player never equals the account searched for.
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  // sqlite3_value_text has to come first: it may convert the value to UTF-8, and the byte count
  // must be that of the converted text.
  std::string folded = FoldCase(std::string_view(text ? text : "", static_cast<size_t>(sqlite3_value_bytes(argv[0]))));
  // SQLITE_TRANSIENT makes SQLite copy the bytes, which die with folded on return.
  sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// A JSON array of strings built element by element; always closed by Close().
class TJSONArray {
 public:
  TJSONArray() : text_("[") {}
  void Add(std::string_view s) {
    if (text_.size() > 1) text_ += ',';
    AppendJSONEscape(text_, s);
  }
  std::string Close() { return text_ + "]"; }

 private:
  std::string text_;
};

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// ---- Note transformation -----------------------------------------------------

std::string NoteEncrypt(std::string_view Note) {
  if (Note.empty()) return {};
  std::string bytes(Note);
  // The key is the position counted from 1, and it wraps: the 255th byte is XORed with 255, the
  // 256th with 0 and so stays as it is, the 257th with 1 again.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ static_cast<char>((i + 1) & 0xFF));
  std::string b64 = Base64Encode(bytes);
  std::string out;
  out.reserve(b64.size() + b64.size() / 76 * 2);
  // 100 bytes give 136 characters, so one break follows the first 76 and the last 60 have none. A
  // text of exactly 76 characters still ends with a break.
  for (size_t i = 0; i < b64.size(); i += 76) {
    out.append(b64, i, 76);
    if (i + 76 <= b64.size()) out += "\r\n";
  }
  return out;
}

std::string NoteDecrypt(std::string_view ENote) {
  if (ENote.empty()) return {};
  std::string bytes;
  bytes.reserve(ENote.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : ENote) {
    if (c == '=') break;  // padding: the data is complete
    int v = Base64Value(c);
    if (v < 0) continue;  // line breaks and anything else outside the alphabet
    // Bits gather six at a time and a byte is cut off once eight are there. For "YGBg", Y is 24
    // and G is 6, so acc is 24 * 64 + 6 = 1542 with 12 bits; shifted right by 4 and masked this
    // gives 96, and 4 bits wait for the next character. Bits that fall off the top of acc have
    // been used already.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ static_cast<char>((i + 1) & 0xFF));
  return bytes;
}

// ---- Store ----------------------------------------------------------------------

TPlayerData::TPlayerData() : Store(kFileName, "DV_PlayerData") {}

bool TPlayerData::OpenDB(const std::string& DataFolder) {
  if (DBReady()) return true;
  // Synced at each commit like Accounts.db: an answered note is in the file.
  std::string error = Store.OpenFile(DataFolder, kSchema, /*synchronousFull=*/true);
  if (!error.empty()) {
    StoreError(error);
    return false;
  }
  // SQL functions belong to a connection, not to the file, so this is registered at each opening.
  // Without it the account filter in GetTransactions could not be prepared.
  Store.Read([](TSQLite3Database& db) {
    int rc = sqlite3_create_function_v2(db.Handle(), kFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                        nullptr, FoldFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) db.Fail(rc);
  });
  Store.StartWriter(Commands());
  return true;
}

void TPlayerData::AddTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                                 const std::string& Balance, const std::string& Source) {
  if (!DBReady() || !Setting::DBTransLog.bValue()) return;
  // Dated when queued, not when written. The 19 characters run from the year down to the seconds,
  // so comparing dates as text puts them in time order.
  Queue({"AddTransaction", DateTimeText(19, Now()), Player, Currency, Change, Balance, Source});
}

void TPlayerData::DeleteNotes(const std::string& Player, bool SubjectToo) {
  if (SubjectToo) Queue({"DeleteNotesSubject", Player, Player});
  else Queue({"DeleteNotes", Player});
}

void TPlayerData::DeleteSettings(const std::string& Player) { Queue({"DeleteSettings", Player}); }

void TPlayerData::ExpireTransactions() {
  int days = Setting::DBTransDays.iValue();
  // A negative count would date the cut-off in the future and empty the
  // ledger; only a positive one expires anything.
  if (!DBReady() || days <= 0) return;
  TDateTime cutoff = Now() - std::chrono::hours(24) * days;
  // The command compares with a strict "<", so a row dated exactly at the cut-off stays.
  Queue({"ExpireTransactions", DateTimeText(19, cutoff)});
}

void TPlayerData::SaveNote(const std::string& Author, const std::string& Subject, const std::string& Color,
                           const std::string& Chat, const std::string& Note, bool Encrypt) {
  // All three must be neutral: a colour or a chat flag without text still needs its row. A missing
  // row thus stands for the neutral state.
  if (Color == "0" && Chat == "Yes" && Note.empty()) {
    Queue({"SaveNoteDelete", Author, Subject});
    return;
  }
  Queue({"SaveNote", Author, Subject, Color, Chat, Encrypt ? NoteEncrypt(Note) : Note});
}

void TPlayerData::SaveSettings(const std::string& Player, const std::string& Value) {
  Queue({"SaveSettings", Player, Value});
}

int TPlayerData::GetNotes(const std::string& Author, std::string& Subject, std::string& Color, std::string& Chat,
                          std::string& Note) {
  TJSONArray s, c, ch, n;
  int count = 0;
  std::string error;
  if (DBReady()) {
    // Exceptions are caught inside the callback, so rows read before a failure are still answered,
    // and the error is logged only after Read has returned.
    Store.Read([&](TSQLite3Database& db) {
      try {
        TSQLite3Statement q(db, "SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ?");
        q.BindText(1, Author);
        while (q.Next()) {
          s.Add(q.ColumnText(0));
          c.Add(q.ColumnText(1));
          ch.Add(q.ColumnText(2));
          n.Add(NoteDecrypt(q.ColumnText(3)));
          ++count;
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  }
  if (!error.empty()) StoreError("PlayerData.GetNotes error: " + error);
  Subject = s.Close();
  Color = c.Close();
  Chat = ch.Close();
  Note = n.Close();
  return count;
}

int TPlayerData::GetNotesAPI(const std::string& Author, TStringList& Subject, TStringList& Color,
                             TStringList& Chat, TStringList& Note, TStringList& Labels) {
  Subject.Clear();
  Color.Clear();
  Chat.Clear();
  Note.Clear();
  Labels.Clear();
  int count = 0;
  std::string error;
  if (DBReady()) {
    Store.Read([&](TSQLite3Database& db) {
      try {
        TSQLite3Statement q(db, "SELECT Subject, Color, Chat, Note FROM Notes WHERE Author = ?");
        q.BindText(1, Author);
        while (q.Next()) {
          std::string subject = q.ColumnText(0);
          if (subject == kLabels) {
            // The label list is scrambled like every note; it reads back here
            // exactly as the player's own view shows it.
            std::string text = NoteDecrypt(q.ColumnText(3));
            // The test for 4 characters keeps the opening and closing pairs from overlapping.
            // Stripping them leaves only the labels and their separators.
            if (text.size() >= 4 && text.compare(0, 2, "[\"") == 0 && text.compare(text.size() - 2, 2, "\"]") == 0)
              text = text.substr(2, text.size() - 4);
            // Every '","' separates two labels.
            if (!text.empty()) {
              // For the labels "", "Red" and "Blue" the text is now ","Red","Blue. The separator
              // at 0 yields the empty label and moves from to 3, the next one yields Red, and what
              // is left after the last separator is Blue.
              size_t from = 0;
              for (size_t at; (at = text.find("\",\"", from)) != std::string::npos; from = at + 3)
                Labels.Add(text.substr(from, at - from));
              Labels.Add(text.substr(from));
            }
            continue;
          }
          Subject.Add(subject);
          Color.Add(q.ColumnText(1));
          Chat.Add(q.ColumnText(2));
          Note.Add(q.ColumnText(3));
          ++count;
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  }
  if (!error.empty()) StoreError("PlayerData.GetNotesAPI error: " + error);
  return count;
}

std::string TPlayerData::GetSettings(const std::string& Player) {
  // This answer stands when the store is not ready, the player has no row, or the read fails
  // before a value is taken.
  std::string value = "{}";
  std::string error;
  if (DBReady()) {
    Store.Read([&](TSQLite3Database& db) {
      try {
        TSQLite3Statement q(db, "SELECT Value FROM Settings WHERE Player = ?");
        q.BindText(1, Player);
        if (q.Next()) value = q.ColumnText(0);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  }
  if (!error.empty()) StoreError("PlayerData.GetSettings error: " + error);
  return value;
}

int TPlayerData::GetTransactions(const std::string& DateStart, const std::string& DateEnd,
                                 const std::string& Account, bool UTC, std::string& Date, std::string& Player,
                                 std::string& Currency, std::string& Change, std::string& Balance,
                                 std::string& Source) {
  std::array<TJSONArray, 6> cols;
  int count = 0;
  std::string error;
  std::string account = Trim(Account);
  if (DBReady()) {
    Store.Read([&](TSQLite3Database& db) {
      try {
        std::string sql =
            "SELECT Date, Player, Currency, Change, Balance, Source FROM Transactions WHERE Date >= ? AND Date <= ?";
        // Both sides are folded by FoldCase, the column through the SQL function. The third
        // placeholder exists only with an account, so its binding below has the same condition.
        if (!account.empty()) sql += std::string(" AND ") + kFoldFunction + "(Player) = ?";
        TSQLite3Statement q(db, sql);
        // The bounds are compared with the stored local times whatever UTC says. A DateEnd holding
        // only the day leaves out that day's rows, as the longer text sorts after it.
        q.BindText(1, DateStart);
        q.BindText(2, DateEnd);
        if (!account.empty()) q.BindText(3, FoldCase(account));
        while (q.Next()) {
          std::string date = q.ColumnText(0);
          cols[0].Add(UTC ? LocalToUTCText(date, 19) : date);
          for (int i = 1; i < 6; ++i) cols[static_cast<size_t>(i)].Add(q.ColumnText(i));
          ++count;
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
  }
  if (!error.empty()) StoreError("PlayerData.GetTransactions error: " + error);
  Date = cols[0].Close();
  Player = cols[1].Close();
  Currency = cols[2].Close();
  Change = cols[3].Close();
  Balance = cols[4].Close();
  Source = cols[5].Close();
  return count;
}

// ---- Wiring ---------------------------------------------------------------------

void RegisterPlayerDataHooks() {
  auto& h = ServerHooks();
  h.OpenPlayerData = [] { PlayerData.OpenDB(GlobalVar.DataFolder()); };
  h.StopPlayerDataWriter = [] { PlayerData.StopWriter(); };
  h.ExpireTransactions = [] { PlayerData.ExpireTransactions(); };
  auto& a = AccountHooks();
  a.AddTransaction = [](const std::string& Player, const std::string& Currency, const std::string& Change,
                        const std::string& Balance, const std::string& Source) {
    PlayerData.AddTransaction(Player, Currency, Change, Balance, Source);
  };
  a.DeletePlayerData = [](const std::string& Player) {
    // The player's ledger rows are not touched here; they go only through ExpireTransactions.
    PlayerData.DeleteNotes(Player, true);
    PlayerData.DeleteSettings(Player);
  };
}
