// TGlobalVar: the server's process-wide run-time state that is not a setting.
//
// The data folder, whether the game server runs and is listed, the counters
// that hand out session, admin-session and blacklist IDs, the traffic byte
// counters, the status figures of the admin console and the site URL fields of
// the directory listing. One instance, GlobalVar.
//
// Thread-safety: every method is safe from any thread.
//   - mu_ guards every field of the "guarded" group; counter increments and
//     read-and-reset run entirely under its write side.
//   - The byte counters are atomics (every connection adds to them).
//   - The three media fields (ImageCheckSum, AudioCheckSum, AvatarCount) are
//     set only while the game server starts, before it is marked running, and
//     read afterwards; they are atomics so that a late reader is still safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

class TGlobalVar {
 public:
  TGlobalVar() = default;
  TGlobalVar(const TGlobalVar&) = delete;
  TGlobalVar& operator=(const TGlobalVar&) = delete;

  // The data folder, ending in '/'.
  std::string DataFolder() const;
  void SetDataFolder(const std::string& Value);
  bool Running() const;
  void SetRunning(bool Value);
  bool Listed() const;
  void SetListed(bool Value);
  uint32_t LastRefresh() const;
  void SetLastRefresh(uint32_t Value);
  int Logins() const;
  void SetLogins(int Value);
  int FilledSeats() const;
  void SetFilledSeats(int Value);
  int RunningRing() const;
  void SetRunningRing(int Value);
  int RunningTrny() const;
  void SetRunningTrny(int Value);
  uint32_t Memory() const;  // KB
  void SetMemory(uint32_t Value);
  int Threads() const;
  void SetThreads(int Value);
  double CPUPercent() const;
  void SetCPUPercent(double Value);
  int UpSeconds() const;
  void SetUpSeconds(int Value);
  std::string UpTime() const;
  void SetUpTime(const std::string& Value);
  std::string TableID() const;
  void SetTableID(const std::string& Value);
  std::string TableFinalID() const;
  void SetTableFinalID(const std::string& Value);
  std::string URLDec() const;
  void SetURLDec(const std::string& Value);
  std::string URLEnc() const;
  void SetURLEnc(const std::string& Value);
  std::string URLSalt() const;
  void SetURLSalt(const std::string& Value);
  std::string URLCRC() const;
  void SetURLCRC(const std::string& Value);

  // Next player-session ID: 8 upper-case hexadecimal digits, from 00000001.
  std::string NextSessionID();
  void ResetSessionID();
  // Next admin-session ID: "A-" + 8 upper-case hexadecimal digits.
  std::string NextAdminID();
  // Next blacklist key: 8 upper-case hexadecimal digits.
  std::string NextBlackListKey();

  void SumBytesIn(int64_t Value) { bytesIn_.fetch_add(Value, std::memory_order_relaxed); }
  void SumBytesOut(int64_t Value) { bytesOut_.fetch_add(Value, std::memory_order_relaxed); }
  // Answer the counter and set it to 0, in one step.
  int64_t ResetBytesIn() { return bytesIn_.exchange(0); }
  int64_t ResetBytesOut() { return bytesOut_.exchange(0); }

  // The font family of language slot Lang (0 to 5): FontFamily for 0,
  // FontFamily1..5 for 1..5; the FontFamily setting when that is blank or
  // Lang is out of range.
  std::string FontFamily(int Lang) const;

  // Media fields: written while the game server starts.
  uint32_t ImageCheckSum() const { return imageCheckSum_.load(); }
  void SetImageCheckSum(uint32_t Value) { imageCheckSum_.store(Value); }
  uint32_t AudioCheckSum() const { return audioCheckSum_.load(); }
  void SetAudioCheckSum(uint32_t Value) { audioCheckSum_.store(Value); }
  int AvatarCount() const { return avatarCount_.load(); }
  void SetAvatarCount(int Value) { avatarCount_.store(Value); }

 private:
  mutable std::shared_mutex mu_;
  // Guarded by mu_.
  std::string dataFolder_;
  bool running_ = false;
  bool listed_ = false;
  uint32_t lastRefresh_ = 0;
  uint32_t nextSessionID_ = 0;
  uint32_t nextAdminID_ = 0;
  uint32_t nextBlacklistKey_ = 0;
  int logins_ = 0;
  int filledSeats_ = 0;
  int runningRing_ = 0;
  int runningTrny_ = 0;
  uint32_t memory_ = 0;
  int threads_ = 0;
  double cpuPercent_ = 0;
  int upSeconds_ = 0;
  std::string upTime_;
  std::string tableID_, tableFinalID_;
  std::string urlDec_, urlEnc_, urlSalt_, urlCRC_;

  std::atomic<int64_t> bytesIn_{0};
  std::atomic<int64_t> bytesOut_{0};
  std::atomic<uint32_t> imageCheckSum_{0};
  std::atomic<uint32_t> audioCheckSum_{0};
  std::atomic<int> avatarCount_{0};
};

extern TGlobalVar GlobalVar;
