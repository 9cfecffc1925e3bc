/*
 * Builds the list of the client's five built-in files, publishes it with the sum of their CRCs
 * under one lock, and hands out shared pointers until it is freed. A lookup works on its own copy
 * of the pointer, so a reader that holds the list is not disturbed when it is freed.
 */
#include "server/players/served/client_files.h"

#include <mutex>
#include <shared_mutex>

namespace {

struct TClientState {
  std::shared_ptr<const TMemFileList> List;
  uint32_t Crc = 0;
};

std::shared_mutex& ClientFilesLock() {
  static std::shared_mutex lock;
  return lock;
}
TClientState& State() {  // guarded by ClientFilesLock
  static TClientState s;
  return s;
}

}  // namespace

void LoadClientFiles() {
  auto list = std::make_shared<TMemFileList>();
  uint32_t crc = 0;
  static const struct {
    const char* name;
    const char* mime;
  } kFiles[] = {
      {"ClientHtm", "text/html"},
      {"JQueryMinJs", "application/javascript"},
      {"PokerMinCss", "text/css"},
      {"PokerMinJs", "application/javascript"},
      {"Manifest", "application/manifest+json"},
  };
  for (const auto& f : kFiles) {
    auto m = std::make_shared<const TMemFile>(f.name, false, f.mime);
    crc += m->Crc();
    list->Add(f.name, std::move(m));
  }
  std::unique_lock lock(ClientFilesLock());
  State().List = std::move(list);
  State().Crc = crc;
}

void FreeClientFiles() {
  // Declared before the lock, so it is destroyed after it: the files are released once readers can
  // enter again. The sum keeps its last value.
  std::shared_ptr<const TMemFileList> old;
  std::unique_lock lock(ClientFilesLock());
  old = std::move(State().List);
  State().List.reset();
}

std::shared_ptr<const TMemFileList> ClientSourceFiles() {
  std::shared_lock lock(ClientFilesLock());
  return State().List;
}

std::shared_ptr<const TMemFile> FindClientFile(std::string_view Name) {
  auto list = ClientSourceFiles();
  return list ? list->Find(Name) : nullptr;
}

uint32_t ClientSourceCrc() {
  std::shared_lock lock(ClientFilesLock());
  return State().Crc;
}
