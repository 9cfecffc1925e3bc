// The console's file layer: paths are confined on their canonical path
// before anything else, refusals come in their order, a database file is
// never overwritten, a non-regular target is refused, a write that fails
// half-way leaves the old file whole, and the reader decodes UTF-8, UTF-16
// (both orders, with their BOM) and Windows-1252, with any line end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/admin/console_files.h"
#include "server/core/global_var.h"

namespace fs = std::filesystem;

namespace {

class ConsoleFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dv_console_files_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    data_ = root_ + "/data/";
    ex_ = data_ + "Export/";
    fs::create_directories(ex_);
    GlobalVar.SetDataFolder(data_);
  }
  void TearDown() override {
    SetConsoleFileWriter(nullptr);
    fs::remove_all(root_);
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
  std::string root_, data_, ex_;  // ex_: the data folder's folder for console files
  const TFileRights data_rights_{true, false}, all_{false, true}, none_{false, false};
  const TStringList lines_{TStringList("one\ntwo")};
};

TEST_F(ConsoleFiles, RefusalsInTheirOrder) {
  Put(ex_ + "x.db", "old");
  Put(ex_ + "x.txt", "old");
  struct Case {
    std::string file;
    TFileRights rights;
    const char* overwrite;
    std::string answer;
  };
  const std::string noRights = "You do not have folder browse rights on the server";
  const Case cases[] = {
      {ex_ + "new.txt", none_, "Yes", noRights},
      {data_ + "../out.txt", data_rights_, "Yes", noRights},
      {root_ + "/out.txt", data_rights_, "Yes", noRights},
      {ex_ + "x.db", data_rights_, "No", "You did not give permission to overwrite existing file"},
      {ex_ + "x.db", data_rights_, "Yes", "Cannot overwrite database (.db) files"},
      {ex_ + "x.txt", data_rights_, "", "You did not give permission to overwrite existing file"},
      {ex_ + "x.txt", data_rights_, "Yes", ""},
      {ex_ + "new.db", data_rights_, "", "Access denied"},
      {data_ + "new.txt", all_, "Yes", "Access denied"},
      {root_ + "/out.txt", all_, "No", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WriteConsoleFile(c.file, c.rights, c.overwrite, lines_, false), c.answer) << c.file;
  EXPECT_EQ(Bytes(ex_ + "x.db"), "old");
  EXPECT_FALSE(fs::exists(ex_ + "new.db"));
  EXPECT_FALSE(fs::exists(data_ + "new.txt"));
}

// Every place of the data folder but its Export folder (the root with the
// lock file, the folders the server writes, reads back or serves to
// players), the stores in any letter case with their journals, and the
// registry store: no console file lands there and none is read from there,
// whatever the rights, and nothing there changes.
TEST_F(ConsoleFiles, NoConsoleFileWhereTheServerKeepsItsOwn) {
  const std::string registry = root_ + "/registry/";
  ::setenv("DV_REGISTRY_ROOT", registry.c_str(), 1);
  fs::create_directories(registry + "Software");
  Put(registry + "Software/AdminHash", "old");
  for (const char* sub : {"CrashProtect", "crashprotect", "WebRoot", "SSL", "Logs", "HandHistory", "TourneyResults",
                          "Graphics", "Audio", "Snapshots"})
    fs::create_directories(data_ + sub);
  Put(data_ + "x.DB", "old");
  Put(data_ + "Accounts.Db", "old");
  const TFileRights admin{true, true, true};
  const std::string files[] = {"CrashProtect/Ring-P-Forged.dat", "crashprotect/Ring-P-Forged.dat",
                               "WebRoot/index.html", "SSL/key.pem", "Logs/events.txt", "HandHistory/h.txt",
                               "TourneyResults/t.txt", "Accounts.db-journal", "System.DB-wal", "new.DB",
                               "Graphics/table.png", "Audio/bell.mp3", "Snapshots/s.txt", "new.txt",
                               "DVService.lock", "Export/../Graphics/x.png"};
  for (const std::string& f : files) {
    for (const TFileRights& r : {data_rights_, admin}) {
      EXPECT_EQ(WriteConsoleFile(data_ + f, r, "Yes", TStringList("Victim=5000"), false), "Access denied") << f;
      EXPECT_FALSE(fs::exists(data_ + f)) << f;
    }
  }
  for (const char* f : {"x.DB", "Accounts.Db"}) {
    EXPECT_EQ(WriteConsoleFile(data_ + f, admin, "Yes", lines_, false), "Cannot overwrite database (.db) files") << f;
    EXPECT_EQ(Bytes(data_ + f), "old") << f;
  }
  EXPECT_EQ(WriteConsoleFile(registry + "Software/AdminHash", admin, "Yes", lines_, false), "Access denied");
  EXPECT_EQ(Bytes(registry + "Software/AdminHash"), "old");
  EXPECT_EQ(WriteConsoleFile(data_ + "Export/out.txt", data_rights_, "Yes", lines_, false), "");
  // Reading: only the Export folder, for everyone; the stores, the key and
  // the logs leave through the Administrator's download alone.
  Put(data_ + "SSL/key.pem", "-----BEGIN PRIVATE KEY-----");
  Put(data_ + "Logs/events.txt", "line");
  Put(data_ + "DVService.lock", "1");
  Put(ex_ + "Accounts.db", "old");
  TStringList read;
  for (const char* f : {"x.DB", "Accounts.Db", "SSL/key.pem", "Logs/events.txt", "DVService.lock",
                        "Export/Accounts.db", "Export/../SSL/key.pem"}) {
    for (const TFileRights& r : {data_rights_, all_, admin})
      EXPECT_EQ(ReadConsoleFile(data_ + f, r, read), "Access denied") << f;
  }
  EXPECT_EQ(ReadConsoleFile(registry + "Software/AdminHash", admin, read), "Access denied");
  EXPECT_EQ(ReadConsoleFile(ex_ + "out.txt", data_rights_, read), "");
  ::unsetenv("DV_REGISTRY_ROOT");
}

TEST_F(ConsoleFiles, ASymlinkOutOfTheDataFolderIsRefused) {
  fs::create_directories(root_ + "/outside");
  fs::create_directory_symlink(root_ + "/outside", ex_ + "link");
  EXPECT_EQ(WriteConsoleFile(ex_ + "link/f.txt", data_rights_, "Yes", lines_, false),
            "You do not have folder browse rights on the server");
  TStringList read;
  EXPECT_EQ(ReadConsoleFile(ex_ + "link/f.txt", data_rights_, read),
            "You do not have folder browse rights on the server");
  EXPECT_EQ(WriteConsoleFile(ex_ + "link/f.txt", all_, "Yes", lines_, false), "");
  EXPECT_TRUE(fs::exists(root_ + "/outside/f.txt"));
}

TEST_F(ConsoleFiles, ANonRegularTargetIsRefused) {
  ASSERT_EQ(::mkfifo((ex_ + "fifo").c_str(), 0600), 0);
  fs::create_directories(ex_ + "folder");
  for (const char* name : {"fifo", "folder"})
    EXPECT_EQ(WriteConsoleFile(ex_ + name, data_rights_, "Yes", lines_, false), "Error saving " + ex_ + name);
}

TEST_F(ConsoleFiles, AFailedWriteLeavesTheOldFileWhole) {
  Put(ex_ + "lang.xml", "the old text");
  // Half the bytes reach the disk, then the write fails.
  SetConsoleFileWriter([](int fd, std::string_view b) {
    ssize_t n = ::write(fd, b.data(), b.size() / 2);
    (void)n;
    return false;
  });
  EXPECT_EQ(WriteConsoleFile(ex_ + "lang.xml", data_rights_, "Yes", lines_, true), "Error saving " + ex_ + "lang.xml");
  EXPECT_EQ(Bytes(ex_ + "lang.xml"), "the old text");
  EXPECT_EQ(std::distance(fs::directory_iterator(ex_), fs::directory_iterator()), 1);  // no temporary left
  SetConsoleFileWriter(nullptr);
  EXPECT_EQ(WriteConsoleFile(ex_ + "lang.xml", data_rights_, "Yes", lines_, true), "");
  EXPECT_EQ(Bytes(ex_ + "lang.xml"), "\xEF\xBB\xBFone\r\ntwo\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((ex_ + "lang.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ConsoleFiles, TheReaderDecodesEachEncodingAndLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string utf16le("\xFF\xFE" "c\0" "a\0" "f\0" "\xE9\0" "\r\0\n\0" "\x3D\xD8\x00\xDE", 18);
  const std::string utf16be("\xFE\xFF" "\0c" "\0a" "\0f" "\0\xE9" "\0\r\0\n" "\xD8\x3D\xDE\x00", 18);
  const Case cases[] = {
      {"utf8 bom", "\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xF0\x9F\x98\x80"},
      {"utf16le", utf16le},
      {"utf16be", utf16be},
      {"utf8 lf", "caf\xC3\xA9\n\xF0\x9F\x98\x80\n"},
  };
  for (const Case& c : cases) {
    TStringList lines = DecodeConsoleText(c.bytes);
    ASSERT_EQ(lines.Count(), 2u) << c.name;
    EXPECT_EQ(lines[0], "caf\xC3\xA9") << c.name;
    EXPECT_EQ(lines[1], "\xF0\x9F\x98\x80") << c.name;
  }
  TStringList cp = DecodeConsoleText("caf\xE9\r\x80 5\rlast");
  ASSERT_EQ(cp.Count(), 3u);
  EXPECT_EQ(cp[0], "caf\xC3\xA9");
  EXPECT_EQ(cp[1], "\xE2\x82\xAC 5");
  EXPECT_EQ(cp[2], "last");
  Put(ex_ + "in.txt", "a\r\nb");
  TStringList read;
  EXPECT_EQ(ReadConsoleFile(ex_ + "in.txt", data_rights_, read), "");
  EXPECT_EQ(read.Count(), 2u);
  EXPECT_EQ(ReadConsoleFile(ex_ + "missing.txt", data_rights_, read), "Error loading " + ex_ + "missing.txt");
  // A binary file is no import file; UTF-16 text has its NUL bytes.
  Put(ex_ + "bin.txt", std::string("a\0b", 3));
  EXPECT_EQ(ReadConsoleFile(ex_ + "bin.txt", data_rights_, read), "Error loading " + ex_ + "bin.txt");
  Put(ex_ + "u16.txt", utf16le);
  EXPECT_EQ(ReadConsoleFile(ex_ + "u16.txt", data_rights_, read), "");
}

TEST(ConsoleRecord, DecodesEveryEscapeTheWritersMake) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {R"({"V":"a\u0001b"})", "a\x01" "b"},
      {R"({"V":"caf\u00e9"})", "caf\xC3\xA9"},
      {R"({"V":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"V":"q\u0022x","W":"y"})", "q\"x"},
      {R"({"V":"b\u005cu0041"})", "b\\u0041"},
      {R"({"V":"\\u0041"})", "\\u0041"},
      {R"({"V":"\u12"})", "u12"},
      {R"({"V":"lone \ud800!"})", "lone ud800!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleRecord(c.line).Values("V"), c.value) << c.line;
  EXPECT_EQ(ConsoleRecord(R"({"V":"q\u0022x","W":"y"})").Values("W"), "y");
  EXPECT_EQ(ConsoleRecord(R"({"A":["x\u0001"]})").Values("A"), R"(["x\u0001"])");
}

}  // namespace
