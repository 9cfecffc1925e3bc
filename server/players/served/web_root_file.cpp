/*
 * Turns a client's path into a real file inside one folder in three stages: the text is split and
 * checked, each segment is matched on disk, and the canonical result is compared with the
 * canonical root. A failure at any stage gives an empty string.
 */
#include "server/players/served/web_root_file.h"

#include <filesystem>
#include <vector>

#include "shared/text_case.h"

namespace fs = std::filesystem;

std::string WebRootFile(const std::string& webRoot, const std::string& path) {
  if (webRoot.empty() || path.find('\0') != std::string::npos) return "";
  std::vector<std::string> segments;
  size_t start = 0;
  // The loop runs one step past the end so that the last segment is closed too; "a//b" yields a
  // and b.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\' || path[i] == '/') {
      std::string seg = path.substr(start, i - start);
      if (seg == "." || seg == "..") return "";
      if (!seg.empty()) segments.push_back(seg);
      start = i + 1;
    }
  }
  if (segments.empty()) return "";
  std::error_code ec;
  fs::path root = fs::canonical(webRoot, ec);
  if (ec) return "";
  fs::path cur = root;
  for (const auto& seg : segments) {
    fs::path exact = cur / seg;
    if (fs::exists(fs::symlink_status(exact, ec))) {
      cur = exact;
      continue;
    }
    // The router lowers every path, so the folder is searched without case.
    bool found = false;
    for (fs::directory_iterator it(cur, ec), end; !ec && it != end; it.increment(ec)) {
      if (SameText(it->path().filename().string(), seg)) {
        cur = it->path();
        found = true;
        break;
      }
    }
    if (!found) return "";
  }
  fs::path real = fs::canonical(cur, ec);
  if (ec || !fs::is_regular_file(real, ec)) return "";
  auto r = real.begin();
  // Whole path components are compared, so a root of /data/web doesn't admit /data/web2/x, as a
  // text prefix would.
  for (auto b = root.begin(); b != root.end(); ++b, ++r)
    if (r == real.end() || *r != *b) return "";
  return real.string();
}
