/*
 * Supplies the store tests with a scratch folder, captured error lines, and two ways to inspect a
 * file without going through a store: a digest of its bytes and the sqlite3 tool. The captured
 * lines live in globals behind one mutex, because the sink is a plain function, so all capture
 * objects share them and only one should live at a time.
 */
#include "store_test_support.h"

#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

#include "server/core/store_error_sink.h"

namespace {
std::mutex gMutex;
std::vector<std::string> gLines;
void Capture(const std::string& text) {
  std::lock_guard<std::mutex> guard(gMutex);
  gLines.push_back(text);
}
}  // namespace

TTempDataFolder::TTempDataFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "dv-store-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl + "/";
}

TTempDataFolder::~TTempDataFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TStoreErrorCapture::TStoreErrorCapture() {
  // Clearing first keeps lines of an earlier test out of this one.
  Clear();
  SetStoreErrorSink(Capture);
}

TStoreErrorCapture::~TStoreErrorCapture() { SetStoreErrorSink(nullptr); }

std::vector<std::string> TStoreErrorCapture::Lines() const {
  std::lock_guard<std::mutex> guard(gMutex);
  return gLines;
}

void TStoreErrorCapture::Clear() {
  std::lock_guard<std::mutex> guard(gMutex);
  gLines.clear();
}

std::string FileChecksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // Each byte gives two digits, high half first: 175 becomes a (10) and f (15).
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string SQLiteTool(const std::string& path, const std::string& sql) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    // If the child kept this write end, sqlite3 would never see the end of its input.
    close(toChild[1]);
    close(fromChild[0]);
    execlp("sqlite3", "sqlite3", "-batch", path.c_str(), static_cast<char*>(nullptr));
    // Reached only when sqlite3 cannot be started; _exit skips the exit handlers copied from the
    // parent, which sees 127 and throws.
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  std::string input = sql + "\n";
  (void)!write(toChild[1], input.data(), input.size());
  // Closing the pipe ends the input, so the tool finishes and the read loop below can end.
  close(toChild[1]);
  std::string out;
  std::array<char, 4096> buf;
  ssize_t n;
  while ((n = read(fromChild[0], buf.data(), buf.size())) > 0) out.append(buf.data(), static_cast<size_t>(n));
  close(fromChild[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("sqlite3 tool failed: " + out);
  return out;
}
