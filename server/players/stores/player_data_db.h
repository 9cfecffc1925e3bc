// PlayerData.db: what belongs to players but not to the account record - the
// notes a player writes about other players (a colour label, a chat-mute
// flag, the scrambled text), each player's client settings (one JSON object
// text) and the ledger of balance and ticket changes (transactions).
//
// One global object, PlayerData, owns the file. Reads run on the caller's
// thread under the store's lock and answer ready-made JSON array texts. Every
// write is queued as a record and written by "DV_PlayerData" every 100 ms in
// one transaction: the write-behind writer it shares with Accounts.db
// (write_behind.h), with the same busy retry, rollback, fatal stop and
// not-ready behaviour.
//
// Tables (every column TEXT) besides Meta:
//   Notes (Author, Subject, Color, Chat, Note; PRIMARY KEY (Author, Subject))
//     Color: label number "0".."10" ("0" none); Chat: "Yes" (neutral) or "No";
//     Note: the scrambled text. Subject "*labels*" holds the author's label
//     names (a JSON array of strings, scrambled like a note).
//   Settings (Player PRIMARY KEY, Value): the client settings JSON object.
//   Transactions (Date, Player, Currency, Change, Balance, Source), index
//     Date_Player (Date, Player). Date: local "YYYY-MM-DD HH:MM:SS";
//     Currency: "Primary", "Secondary" or "Ticket"; Change: signed money
//     text or "+"/"-" + ticket; Balance: the new balance (empty for tickets).
//
// Records: AddTransaction + 6 values, DeleteNotes + player, DeleteNotesSubject
// + player + player, DeleteSettings + player, ExpireTransactions + cut-off,
// SaveNote + 5 values, SaveNoteDelete + author + subject, SaveSettings +
// player + value.
//
// Note scrambling (the stored form of every note text): the UTF-8 bytes, byte
// i XORed with (i + 1) mod 256, then base64 (standard alphabet, "=" padding)
// with CR LF after every 76th character; "abc" becomes "YGBg". Unscrambling
// skips every character outside the alphabet and "=".
//
// Failure rules: a store that is not ready (file of another version, never
// opened) queues nothing and answers the empty forms ("[]", "{}", 0). A read
// failing inside SQLite logs "PlayerData.<method> error: " + the message and
// answers what it gathered, with every array still closed.
//
// Thread safety: every public method is safe from any thread. The store's one
// lock guards the queue and the connection: reads, queued writes, the writer's
// pass, Vacuum and LockDatabase take it. Lock order: an account's lock, then
// this lock.
#pragma once

#include <string>
#include <string_view>

#include "server/core/write_behind.h"
#include "shared/string_list.h"

// The note transformation ("" stays "").
std::string NoteEncrypt(std::string_view Note);
std::string NoteDecrypt(std::string_view ENote);

class TPlayerData {
 public:
  TPlayerData();
  TPlayerData(const TPlayerData&) = delete;
  TPlayerData& operator=(const TPlayerData&) = delete;

  // Opens (creating when missing) DataFolder + "PlayerData.db" and starts the
  // writer. True when ready (also when it was already); false after a version
  // error (logged; not ready, no writer). Throws ESQLite3Error.
  // REQUIRES: start-up, before other threads use the store.
  bool OpenDB(const std::string& DataFolder);
  bool DBReady() const { return Store.Ready(); }

  // ---- Queued writes (none fails; each does nothing while not ready).
  // Only while the setting DBTransLog is on; dated now (local time).
  void AddTransaction(const std::string& Player, const std::string& Currency, const std::string& Change,
                      const std::string& Balance, const std::string& Source);
  // The notes Player wrote; with SubjectToo also the notes about Player.
  void DeleteNotes(const std::string& Player, bool SubjectToo);
  void DeleteSettings(const std::string& Player);
  // Removes transactions older than DBTransDays days (nothing when 0).
  void ExpireTransactions();
  // A note in its neutral state (Color "0", Chat "Yes", no text) is removed.
  // Encrypt false stores Note as given (already scrambled).
  void SaveNote(const std::string& Author, const std::string& Subject, const std::string& Color,
                const std::string& Chat, const std::string& Note, bool Encrypt);
  void SaveSettings(const std::string& Player, const std::string& Value);

  // ---- Reads.
  // The notes Author wrote as four JSON arrays of strings, notes unscrambled
  // (the "*labels*" row included). Answers the number of rows.
  int GetNotes(const std::string& Author, std::string& Subject, std::string& Color, std::string& Chat,
               std::string& Note);
  // The notes Author wrote, the "*labels*" row apart: notes as stored
  // (scrambled); Labels gets the label names one per line (the first line,
  // colour 0's, empty), unscrambled as GetNotes hands them out. Answers the
  // number of notes (the labels row not counted). The lists are cleared first.
  int GetNotesAPI(const std::string& Author, TStringList& Subject, TStringList& Color, TStringList& Chat,
                  TStringList& Note, TStringList& Labels);
  // The player's settings object, "{}" when there is none.
  std::string GetSettings(const std::string& Player);
  // Transactions dated DateStart..DateEnd (text comparison, both included),
  // of the player Account (trimmed; without regard to case, folded as the
  // account list folds names) when it is not empty, as six JSON arrays in
  // row order; Date as UTC when UTC. Answers the number of rows.
  int GetTransactions(const std::string& DateStart, const std::string& DateEnd, const std::string& Account,
                      bool UTC, std::string& Date, std::string& Player, std::string& Currency,
                      std::string& Change, std::string& Balance, std::string& Source);

  // ---- Store operations.
  void LockDatabase(bool DBLock) { Store.LockDatabase(DBLock); }
  // The file's lock alone (write_behind.h LockFile).
  void LockDatabaseFile(bool DBLock) { Store.LockFile(DBLock); }
  // A copy of the file as it is now (write_behind.h SnapshotTo).
  std::string SnapshotFile(const std::string& Path) { return Store.SnapshotTo(Path); }
  std::string Vacuum() { return Store.Vacuum(); }
  // Writes what is queued and stops the writer (service end).
  void StopWriter() { Store.StopWriter(); }
  // StopWriter, drop the queue, close the file (tests: a restart in-process).
  void CloseDB() { Store.Close(); }

  // The writer underneath (tests and diagnostics).
  TWriteBehindStore& WriteStore() { return Store; }

 private:
  void Queue(TWriteRecord Rec) { Store.QueueAdd(std::move(Rec)); }
  TWriteBehindStore Store;
};

extern TPlayerData PlayerData;

// Fills the start-up, shutdown and timer hooks of the service and the account
// books' transaction and deletion calls with this store.
// REQUIRES: before the service starts.
void RegisterPlayerDataHooks();
