// The file browser over a fixture tree: the canonical confinement (symlinks,
// "..", a FIFO, a neighbour folder sharing the prefix), the data-folder-only
// listing, the administrator's root, and the download's refusals and key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "server/admin/admin_session.h"
#include "server/admin/admin_system.h"
#include "server/admin/console_files.h"
#include "server/admin/tests/support/admin_test_sessions.h"
#include "server/core/global_var.h"
#include "shared/json_text.h"
#include "shared/string_list.h"

namespace fs = std::filesystem;

namespace {

TStringList J(const std::string& json) { return JSONToList(json, false); }

class Browser : public AdminSessionsTest {
 protected:
  void SetUp() override {
    // The process ID keeps test runs side by side apart, and the removal below clears what an
    // earlier run with the same ID left.
    root_ = fs::temp_directory_path() / ("dv_browse_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "Logs");
    fs::create_directories(root_ / "data" / "Export");
    std::ofstream(root_ / "data" / "Export" / "out.txt") << "mine\n";
    // As text, "data2" begins with "data", so a plain prefix comparison would take this neighbour
    // for a part of the data folder.
    fs::create_directories(root_ / "data2");
    std::ofstream(root_ / "data" / "Logs" / "events.txt") << "line\n";
    std::ofstream(root_ / "data" / "System.db") << "x";
    std::ofstream(root_ / "data2" / "secret.txt") << "s";
    fs::create_directory_symlink(root_ / "data2", root_ / "data" / "out");
    ::mkfifo((root_ / "data" / "fifo").c_str(), 0600);
    // The data folder is a process-wide setting, so the old value is kept and put back in
    // TearDown.
    oldData_ = GlobalVar.DataFolder();
    GlobalVar.SetDataFolder((root_ / "data").string() + "/");
  }
  void TearDown() override {
    // The base class clears up first, while the data folder setting and the tree are still in
    // place.
    AdminSessionsTest::TearDown();
    GlobalVar.SetDataFolder(oldData_);
    fs::remove_all(root_);
  }
  // D() alone is the data folder with its closing slash, the form in which the browser's replies
  // give a Path.
  std::string D(const std::string& rel = "") const { return (root_ / "data").string() + "/" + rel; }
  fs::path root_;
  std::string oldData_;
};

TEST_F(Browser, ConfinementIsCanonicalAndByWholeComponents) {
  const std::string data = D();
  struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {D("Logs/events.txt"), true},
      {D("Logs/missing.txt"), true},
      {D("fifo"), true},
      {data, true},
      {D("Logs/../../data2/secret.txt"), false},
      {D("out/secret.txt"), false},  // a symlink leading out
      {(root_ / "data2/").string(), false},
      {(root_ / "data2" / "secret.txt").string(), false},
      {"/etc/passwd", false},
  };
  // "Logs/../../data2/secret.txt" starts with the data folder's text but resolves to data2, so it
  // is outside. "Logs/missing.txt" is inside although no such file exists: the answer concerns the
  // place, not whether something is there.
  for (const Case& c : cases) EXPECT_EQ(CanonicalPathInside(c.path, data), c.inside) << c.path;
}

// Exports and imports may touch only the Export folder: their browser opens
// there; a browse of the data folder itself still opens at its root.
TEST_F(Browser, AnExportOrImportBrowserOpensInTheExportFolder) {
  TAdminSession& clerk = Add("A-0000000C", "clerk", {"sysDataFolder=ReadOnly"});
  TAdminSession& boss = Add("A-0000000D", "boss", {"sysAllFolders=ReadOnly"});
  // One profile is confined to the data folder and the other is not, yet both must get the same
  // folders: with an empty Path the Type decides where the browser opens.
  for (TAdminSession* s : {&clerk, &boss}) {
    for (const auto& [type, folder] : std::vector<std::pair<std::string, std::string>>{
             {"RingExport", D("Export/")}, {"AccountsImport", D("Export/")}, {"LanguageExport2", D("Export/")},
             {"DataFolder", D()}, {"Folder", D()}}) {
      s->SystemBrowseStart(J(R"({"Title":"T","Type":")" + type + R"(","Path":""})"));
      // Draining after each request makes the count of one apply to this request alone.
      auto out = Drain(*s);
      ASSERT_EQ(out.size(), 1u) << type;
      EXPECT_EQ(J(out[0]).Values("Path"), folder) << s->UserName() << " " << type;
    }
  }
}

TEST_F(Browser, DataFolderOnlyProfileStaysInside) {
  TAdminSession& s = Add("A-0000000B", "clerk", {"sysDataFolder=ReadOnly", "sysDownload=ReadOnly"});
  // The request asks for "/", but the reply opens the data folder instead of refusing.
  s.SystemBrowseStart(J(R"({"Title":"T","Type":"Property","Path":"/"})"));
  auto out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  TStringList reply = J(out[0]);
  EXPECT_EQ(reply.Values("Path"), D());
  TStringList names = JSONArrayToList(reply.Values("Name"));
  // The two entries that lead upwards, ".." and the single backslash that jumps to the root, are
  // not offered to this profile.
  EXPECT_EQ(names.IndexOf(".."), -1);
  EXPECT_EQ(names.IndexOf("\\"), -1);
  EXPECT_NE(names.IndexOf("Logs"), -1);
  EXPECT_NE(names.IndexOf("fifo"), -1);
  // Climbing, a symlink out and a neighbour all land back in the data folder.
  for (const std::string& json : {R"({"Path":")" + D() + R"(","Name":".."})",
                                  R"({"Path":")" + D() + R"(","Name":"../.."})",
                                  R"({"Path":")" + D() + R"(","Name":"out"})",
                                  R"({"Path":")" + (root_ / "").string() + R"(","Name":"data2"})"}) {
    // In the last case the Path sent is itself outside, so the confinement must cover the Path the
    // console names as well as the Name joined to it.
    s.SystemEditBrowse(J(json));
    out = Drain(s);
    ASSERT_EQ(out.size(), 1u) << json;
    EXPECT_EQ(J(out[0]).Values("Path"), D()) << json;
  }
  // Downloads: outside and bad names send nothing; the stores and the logs
  // only for the Administrator; a missing file is named.
  for (const std::string& json :
       {R"({"Path":")" + D("out") + R"(","Name":"secret.txt"})", R"({"Path":")" + D() + R"(","Name":"../x"})",
        R"({"Path":")" + D() + R"(","Name":"Logs/events.txt"})",
        R"({"Path":")" + (root_ / "data2").string() + R"(","Name":"secret.txt"})"}) {
    // "Logs/events.txt" is inside the data folder and still gets no answer, because a Name must be
    // a single component without a slash.
    s.SystemBrowseDownload(J(json));
    EXPECT_TRUE(Drain(s).empty()) << json;
  }
  for (const std::string& json :
       {R"({"Path":")" + D() + R"(","Name":"System.db"})", R"({"Path":")" + D("Logs") + R"(","Name":"events.txt"})",
        R"({"Path":")" + D("logs") + R"(","Name":"none.txt"})"}) {
    s.SystemBrowseDownload(J(json));
    out = Drain(s);
    ASSERT_EQ(out.size(), 1u) << json;
    // "logs/none.txt" does not exist, yet the answer is a denial and not "File not found": the
    // rights are checked before the file is looked for, and the log folder is recognised in lower
    // case too.
    EXPECT_EQ(JSONArrayToList(J(out[0]).Values("Message"))[0], "Access denied") << json;
  }
  // None of the refusals above may leave a download key in the session.
  EXPECT_EQ(s.Download(), "");
  s.SystemBrowseDownload(J(R"({"Path":")" + D("Export") + R"(","Name":"none.txt"})"));
  out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(JSONArrayToList(J(out[0]).Values("Message"))[0], "File not found: " + D("Export/none.txt"));
  s.SystemBrowseDownload(J(R"({"Path":")" + D("Export") + R"(","Name":"out.txt"})"));
  out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  const std::string href = J(out[0]).Values("HRef");
  ASSERT_EQ(href.size(), std::string("AdminDownload?Key=").size() + 20);
  // "AdminDownload?Key=" has 18 characters, so substr(18) is the 20-character key. The session
  // keeps the canonical path, which can differ from D() when the temporary folder is itself
  // reached through a symlink.
  EXPECT_EQ(s.Download(), href.substr(18) + "=" + fs::canonical(D("Export/out.txt")).string());
}

TEST_F(Browser, TheAdministratorSeesTheRootAsTheOneDrive) {
  TAdminSession& s = Add("A-0000000C", "Administrator");
  // Going up from "/" leads to a level above it whose Path is empty. It lists "/" as its one entry
  // and selects it, being the folder the console came from.
  s.SystemEditBrowse(J(R"({"Path":"/","Name":".."})"));
  auto out = Drain(s);
  ASSERT_EQ(out.size(), 1u);
  TStringList reply = J(out[0]);
  EXPECT_EQ(reply.Values("Path"), "");
  EXPECT_EQ(reply.Values("Select"), "/");
  // Text() ends each line with CR LF, so this is a list of exactly one name.
  EXPECT_EQ(JSONArrayToList(reply.Values("Name")).Text(), "/\r\n");
  EXPECT_EQ(reply.Values("Size"), R"(["<drive>"])");
  // In the raw string the two backslashes are JSON's escape for one, the Name that jumps to the
  // root from any depth.
  s.SystemEditBrowse(J(R"({"Path":")" + D("Logs/") + R"(","Name":"\\"})"));
  reply = J(Drain(s).at(0));
  EXPECT_EQ(reply.Values("Path"), "/");
  EXPECT_EQ(JSONArrayToList(reply.Values("Name"))[0], "..");
  for (const char* name : {"System.db", "Logs/events.txt"}) {
    const std::string file = D(name);
    // The request takes the folder and the bare name apart, so the path is split at its last
    // slash: "Logs/events.txt" becomes the Logs folder and "events.txt". These are the two files
    // refused to the clerk above.
    const size_t at = file.rfind('/');
    s.SystemBrowseDownload(J(R"({"Path":")" + file.substr(0, at) + R"(","Name":")" + file.substr(at + 1) + R"("})"));
    out = Drain(s);
    ASSERT_EQ(out.size(), 1u) << name;
    EXPECT_NE(J(out[0]).Values("HRef"), "") << name;
  }
}

}  // namespace
