// Proves that an account's avatar name reaches only image files inside the
// data folder's Graphics folder: other extensions, dot segments, absolute
// names, links out of the folder and missing files all give no path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server/players/served/avatar_file.h"

namespace fs = std::filesystem;

TEST(AvatarFilePath, ServesImageFilesOfTheGraphicsFolderOnly) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  fs::path base = fs::temp_directory_path() / ("dvavatar-" + std::to_string(::getpid()));
  fs::create_directories(base / "Graphics" / "Sub");
  for (const char* f : {"me.png", "Me2.JPG", "page.html", "Sub/you.gif", "noext"})
    std::ofstream(base / "Graphics" / f) << "x";
  // Both files really exist outside Graphics, so a refusal cannot be explained by a missing file.
  std::ofstream(base / "secret.png") << "secret";
  std::ofstream(base / "System.db") << "db";
  // A link target is resolved from the link's own folder, so this one reaches the existing
  // secret.png one level up. Its name is acceptable and only its destination rules it out.
  fs::create_symlink("../secret.png", base / "Graphics" / "out.png");
  const std::string data = base.string() + "/";
  struct Case {
    const char* name;
    bool served;
  } cases[] = {{"me.png", true},          {" me.png ", true},         {"me2.jpg", true},
               {"Sub/you.gif", true},     {"page.html", false},       {"noext", false},
               {"../secret.png", false},  {"Sub/../me.png", false},   {"out.png", false},
               {"missing.png", false},    {"", false},                {"../System.db", false},
               {"/etc/passwd.png", false}, {"Sub", false}};
  // Surrounding spaces and letter case are forgiven, but "Sub/../me.png" is refused even though it
  // would end at a servable file.
  for (const auto& c : cases) EXPECT_EQ(!AvatarFilePath(data, c.name).empty(), c.served) << c.name;
  EXPECT_EQ(AvatarFilePath("", "me.png"), "");
  EXPECT_EQ(fs::path(AvatarFilePath(data, "me.png")).filename(), "me.png");
  fs::remove_all(base);
}

TEST(AvatarFilePath, KnowsTheImageExtensionsWithoutCase) {
  for (const char* n : {"a.png", "a.PNG", "a.jpeg", "a.Gif", "a.bmp", "a.webp", "a.ico", "a.avif"})
    EXPECT_TRUE(IsAvatarImageName(n)) << n;
  // "png" has no dot and so no extension, and in "a.png.txt" the last extension decides.
  for (const char* n : {"a.svg", "a.html", "a.js", "a", "png", "a.png.txt"}) EXPECT_FALSE(IsAvatarImageName(n)) << n;
}
