// The admin console's HTTP side: its start page, its files from memory, and
// the one-time download links of the console's file browser.
//
// Every GET whose path is "\" + AdminPath or begins with "\admin" (case
// aside) comes here, whether or not the game server runs:
//   \<AdminPath>     the start page (no-cache, Last-Modified)
//   \adminsource     one of the five console files by Name, case aside
//   \adminimage      one of the 18 images by Name, case aside (all image/png)
//   \admindownload   a session's pending download by Key, streamed under the
//                    lock of the store it is, if it is one
//   anything else    404 "Invalid admin command: " + the path, escaped
// The two file lists are built once, read-only afterwards.
//
// Thread safety: every function is safe from any thread (each request runs on
// its connection's thread). A download holds one store's lock for its whole
// length, released by the response's owner however the send ends, on the
// connection's thread that took it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TMemFile;
struct TConnContext;
struct THTTPRequest;
struct THTTPResponse;

// Answers one admin GET (always served).
bool AdminCommandGet(TConnContext& Context, const THTTPRequest& Request, THTTPResponse& Response, bool LoopbackHost);

// The start page (33 lines, CR LF).
std::string BuildAdminPage(bool Secure);

// The lists: by name without case, or null.
std::shared_ptr<const TMemFile> FindAdminSource(const std::string& Name);
std::shared_ptr<const TMemFile> FindAdminImage(const std::string& Name);
// The wrapping sum of the five sources' CRC-32 values.
uint32_t AdminSourceSum();

// The session whose pending download ("key=file") has exactly Key: its user
// name and the file. False when none.
bool AdminFindDownload(const std::string& Key, std::string& UserName, std::string& FileName);

// The lock of the store that FileName is (its canonical path equal to the
// canonical path of one of the nine stores in the data folder), held from
// construction to destruction; no lock for any other file.
// REQUIRES: constructed and destroyed on the same thread.
class TDownloadLock {
 public:
  explicit TDownloadLock(const std::string& FileName);
  ~TDownloadLock();
  TDownloadLock(const TDownloadLock&) = delete;
  TDownloadLock& operator=(const TDownloadLock&) = delete;
  // The store's file name ("Accounts.db", ...), or "" when none is held.
  const std::string& Store() const { return store_; }

 private:
  std::string store_;
};

// A copy of one of the stores that the players' paths read (Accounts.db,
// PlayerData.db), taken now into a temporary file that goes with this
// object; Path() is "" for any other file (or when the copy failed: the
// caller falls back to TDownloadLock).
class TDownloadSnapshot {
 public:
  explicit TDownloadSnapshot(const std::string& FileName);
  ~TDownloadSnapshot();
  TDownloadSnapshot(const TDownloadSnapshot&) = delete;
  TDownloadSnapshot& operator=(const TDownloadSnapshot&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Streams FileName as the response's body (a snapshot of it for the stores
// TDownloadSnapshot copies, else under its TDownloadLock; either kept alive
// by the response), and logs "<UserName> downloaded <FileName>" once sent.
void AdminSendDownload(const std::string& UserName, const std::string& FileName, THTTPResponse& Response);
