// Proves the router's pure parts: the WebRoot file look-up refuses every
// traversal form (dot segments from either separator, NUL, symlinks out) and
// finds files without regard to case; the redirect host check; the router
// path; parameter decoding; and the exact site-password page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/net/http_date.h"
#include "platform/net/http_message.h"
#include "server/core/settings_table.h"
#include "server/players/front/http_router.h"
#include "server/players/served/web_root_file.h"
#include "shared/string_list.h"

namespace fs = std::filesystem;

TEST(WebRootFile, ServesInsideAndRefusesTraversal) {
  // The process id in the name keeps two runs on one machine from sharing, and deleting, each
  // other's files.
  fs::path base = fs::temp_directory_path() / ("dvwebroot-" + std::to_string(::getpid()));
  fs::create_directories(base / "WebRoot" / "Sub");
  std::ofstream(base / "WebRoot" / "Index.HTML") << "index";
  std::ofstream(base / "WebRoot" / "Sub" / "a.txt") << "a";
  std::ofstream(base / "secret.txt") << "secret";
  // A link's target is resolved from the link's own folder, so this one reaches the real
  // secret.txt just above WebRoot. Because that file exists, the refusal comes from leaving the
  // root and not from a dangling link.
  fs::create_symlink("../secret.txt", base / "WebRoot" / "out.txt");
  fs::create_symlink("Sub/a.txt", base / "WebRoot" / "in.txt");
  std::string root = (base / "WebRoot").string();
  struct Case {
    const char* path;
    bool served;
  } cases[] = {{"\\index.html", true},        {"\\sub\\a.txt", true},         {"/sub/a.txt", true},
               {"\\in.txt", true},            {"\\..\\secret.txt", false},    {"\\sub\\..\\index.html", false},
               {"\\sub/../../secret.txt", false}, {"\\.\\index.html", false}, {"\\out.txt", false},
               {"\\sub", false},              {"\\", false},                  {"\\missing", false}};
  // An empty result means not served. Dot segments are refused even where the path would end
  // inside the root, as \sub\..\index.html does.
  for (const auto& c : cases) EXPECT_EQ(!WebRootFile(root, c.path).empty(), c.served) << c.path;
  // The length 16 counts 11 characters of \index.html, the NUL and 4 of .png. Without it the
  // string would stop at the NUL and name a file that is served.
  EXPECT_EQ(WebRootFile(root, std::string("\\index.html\0.png", 16)), "");
  EXPECT_EQ(WebRootFile("", "\\index.html"), "");
  fs::remove_all(base);
}

TEST(RedirectHost, StripsThePortAndRefusesNonHosts) {
  EXPECT_EQ(RedirectHost("play.example.com:8080"), "play.example.com");
  EXPECT_EQ(RedirectHost("play.example.com"), "play.example.com");
  for (const char* bad : {"", "a b.com", "x.com:80x", "x.com/evil", "evil.com\r\nX: y", "user@x.com", ".x.com", "x..com"})
    EXPECT_EQ(RedirectHost(bad), "") << bad;
}

TEST(RouterPath, BackslashesAndLowerCase) {
  EXPECT_EQ(RouterPath("/Image"), "\\image");
  EXPECT_EQ(RouterPath("/A/B.TXT"), "\\a\\b.txt");
}

TEST(RequestParams, QueryAndPostedFormDecoded) {
  THTTPRequest r;
  r.query = "Name=Cards%31&Player=J+Doe";
  // The %26 has to be decoded after the body is split at &, or the value would end at "a".
  r.body = "SitePassword=a%26b";
  r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  TStringList p;
  RequestParams(r, p);
  EXPECT_EQ(p.Values("name"), "Cards1");
  EXPECT_EQ(p.Values("PLAYER"), "J Doe");
  EXPECT_EQ(p.Values("SitePassword"), "a&b");
}

TEST(SitePasswordPage, ExactLines) {
  Setting::SiteName.SetsValue("Tom & Jerry's");
  Setting::SitePasswordPOST.SetsValue("Yes");
  std::string page = SitePasswordPage(0);
  // Settings are shared by the whole process, so this one is put back before the first check: a
  // failing ASSERT leaves the test at once.
  Setting::SitePasswordPOST.SetsValue("No");
  TStringList lines(page);
  ASSERT_EQ(lines.Count(), 17u);
  EXPECT_EQ(lines[0], "<!DOCTYPE html>");
  EXPECT_EQ(lines[4], "    <title>Tom &amp; Jerry's</title>");
  EXPECT_EQ(lines[7], "    <form method=\"post\">");
  EXPECT_EQ(lines[8].rfind("      <h3>", 0), 0u);
  EXPECT_NE(lines[8].find("Tom & Jerry's"), std::string::npos);
  EXPECT_EQ(lines[11], "      <input type=\"text\" size=\"30\" name=\"SitePassword\" autofocus>");
  EXPECT_EQ(lines[13], "      <input type=\"hidden\" name=\"Language\" value=\"0\">");
  EXPECT_EQ(lines[16], "</html>");
  EXPECT_EQ(page.substr(page.size() - 2), "\r\n");
}

// A file's date is compared with If-Modified-Since to the second in local
// time; a request may name any four-digit year, far past what the system
// clock's own count holds.
TEST(NotModified, DatesOfAnyYear) {
  // The year 2263 lies just past the point in 2262 where a signed 64-bit count of nanoseconds
  // since 1970 runs out.
  for (const char* since : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sat, 01 Jan 2263 00:00:00 GMT",
                            "Fri, 31 Dec 9999 23:59:59 GMT"}) {
    THTTPRequest r;
    r.headers.emplace_back("If-Modified-Since", since);
    std::time_t t = ParseHTTPDate(since).value();
    std::tm tm{};
    // Turning the header's instant into local time makes both dates equal in whatever time zone
    // the test runs.
    localtime_r(&t, &tm);
    char local[32];
    std::strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", &tm);
    THTTPResponse answer;
    EXPECT_TRUE(NotModified(r, local, answer)) << since;
    EXPECT_EQ(answer.status, 304) << since;
    THTTPResponse other;
    // The 2026 date is later than the 1994 header but earlier than the other two, and all three
    // must fail: the dates have to be equal, not merely in order.
    EXPECT_FALSE(NotModified(r, "2026-01-01 00:00:00", other)) << since;
  }
}
