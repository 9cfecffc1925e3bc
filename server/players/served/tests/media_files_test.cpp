// The image and sound lists hold every served name with its exact type and
// pixel size; names are found without regard to case; the felt is found only
// under "Table" + its CRC; the checksums are the wrapping sums the client is
// given (the felt left out); custom files replace built-in ones only when
// they are usable, and an unusable one falls back to the built-in file with
// an error line; files handed out survive the lists being freed.
#include "server/players/served/media_files.h"

#include "shared/text_case.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One row of the expected image table: the served name, the size ImageDimensions must read from
// the bytes, and the exact MIME type.
struct Expect {
  const char* name;
  int w, h;
  const char* mime;
};

// The felt has no row because its served name depends on its CRC; tests that count or look for it
// deal with it apart. The rows also define what the image checksum covers, so an image added to
// the server needs a row here or the count and sum checks fail.
const Expect kImages[] = {
    {"Block", 20, 24, "image/png"},        {"ChatStats", 80, 40, "image/png"},    {"Checked", 16, 16, "image/png"},
    {"Unchecked", 16, 16, "image/png"},    {"RadioChecked", 16, 16, "image/png"}, {"Chop", 40, 20, "image/png"},
    {"Close", 16, 16, "image/png"},        {"CloseHover", 16, 16, "image/png"},   {"Max", 16, 16, "image/png"},
    {"MaxHover", 16, 16, "image/png"},     {"Min", 16, 16, "image/png"},          {"MinHover", 16, 16, "image/png"},
    {"Grad16H", 16, 16, "image/png"},      {"Grad32H", 32, 32, "image/png"},      {"Grad16", 16, 16, "image/png"},
    {"Grad20", 16, 20, "image/png"},       {"Grad25", 16, 25, "image/png"},       {"Grad30", 16, 30, "image/png"},
    {"Grad35", 16, 35, "image/png"},       {"Grad40", 16, 40, "image/png"},       {"DVLogo", 560, 150, "image/png"},
    {"Rabbit", 92, 128, "image/png"},      {"Resize", 12, 12, "image/png"},       {"RunTwice", 30, 20, "image/png"},
    {"Seat", 520, 38, "image/png"},        {"SeatEmpty", 260, 76, "image/png"},   {"TableIcons", 864, 48, "image/png"},
    {"TotalPlate", 86, 35, "image/png"},   {"Logo", 1, 1, "image/png"},           {"MobileIcon", 128, 128, "image/png"},
    {"Loader", 128, 15, "image/gif"},      {"Cards1", 4876, 128, "image/png"},    {"Cards2", 4876, 128, "image/png"},
    {"Cards3", 4876, 128, "image/png"},    {"Cards4", 4876, 128, "image/png"},    {"Chips", 920, 38, "image/png"},
    {"Avatars", 4096, 64, "image/png"},
};

// Gives each test an empty data folder with Graphics and Audio inside and settings that point to
// it. A test writes its custom files first, then loads, because the loaders look at the folder and
// the settings during the call.
class MediaFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test and process: CTest runs the cases side by side.
    dir_ = ::testing::TempDir() + "media_files_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    // A folder left by an earlier run with the same process id would otherwise add its custom
    // files to this test.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "Graphics");
    std::filesystem::create_directories(dir_ + "Audio");
    // dir_ ends in a slash, and Write relies on it when it joins folder and relative name by plain
    // concatenation.
    settings_.DataFolder = dir_;
  }
  void TearDown() override {
    // The lists are shared by the whole process, so they are emptied here or the next test in this
    // process would start with them loaded.
    FreeImages();
    FreeSounds();
    std::filesystem::remove_all(dir_);
  }
  // Writes the built-in file `res` (or `bytes`) as a custom file.
  std::string Write(const std::string& rel, std::string_view bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(dir_ + rel, std::ios::binary) << bytes;
    return dir_ + rel;
  }
  // The callback holds a pointer to the fixture and appends; lines from several loads in one test
  // add up in errors_.
  TMediaErrorLog Log() {
    return [this](const std::string& s) { errors_.push_back(s); };
  }

  std::string dir_;
  TMediaSettings settings_;
  std::vector<std::string> errors_;
};

}  // namespace

TEST_F(MediaFilesTest, BuiltInImagesHaveTheirNamesTypesAndSizes) {
  LoadImages(settings_, Log());
  auto list = ImageFiles();
  ASSERT_NE(list, nullptr);
  // 37 rows plus the felt make 38 entries.
  EXPECT_EQ(list->Count(), std::size(kImages) + 1);
  for (const Expect& e : kImages) {
    auto f = FindImage(e.name);
    ASSERT_NE(f, nullptr) << e.name;
    int w = 0, h = 0;
    ASSERT_TRUE(ImageDimensions(f->Bytes(), w, h)) << e.name;
    EXPECT_EQ(w, e.w) << e.name;
    EXPECT_EQ(h, e.h) << e.name;
    EXPECT_EQ(f->Mime(), e.mime) << e.name;
    EXPECT_EQ(f->Source(), "Resource");
  }
  EXPECT_TRUE(errors_.empty());
  // Strictly below zero for each neighbouring pair proves two things at once: the list is sorted
  // without case, and no two names differ by case alone.
  for (size_t i = 1; i < list->Count(); ++i) EXPECT_LT(CompareText(list->Names(i - 1), list->Names(i)), 0);
}

TEST_F(MediaFilesTest, NamesWithoutCaseAndTheFeltOnlyUnderItsCrc) {
  LoadImages(settings_);
  // This compares pointers, so both spellings must reach the same object. Two null results would
  // be equal too, which is why the next check asks for a non-null one.
  EXPECT_EQ(FindImage("cards1"), FindImage("Cards1"));
  EXPECT_NE(FindImage("CARDS1"), nullptr);
  EXPECT_EQ(FindImage("Table"), nullptr);
  EXPECT_EQ(FindImage("DVTABLE"), nullptr);
  EXPECT_EQ(FindImage("Cards5"), nullptr);
  // Loading the felt directly by its resource name gives a CRC that doesn't come from the list
  // under test.
  TMemFile felt("DVTABLE", false, "");
  EXPECT_EQ(TableID(), "Table" + Hex8(felt.Crc()));
  EXPECT_EQ(TableFinalID(), TableID());
  auto f = FindImage(TableID());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Mime(), "image/jpeg");
  // FF D8 is the marker that opens a JPEG stream, so the bytes agree with the type.
  EXPECT_EQ(f->Bytes().substr(0, 2), "\xFF\xD8");
  // The built-in strip is 4096 by 64 pixels: 4096 / 64 = 64 square cells.
  EXPECT_EQ(AvatarCount(), 64);
}

TEST_F(MediaFilesTest, ImageCheckSumLeavesTheFeltOut) {
  LoadImages(settings_);
  uint32_t sum = 0;
  // The sum wraps modulo 2^32, so the order in which the files are added doesn't matter.
  for (const Expect& e : kImages) sum += FindImage(e.name)->Crc();
  EXPECT_EQ(ImageCheckSum(), sum);
  // A second load must start the sum again; adding to the old one would double it.
  LoadImages(settings_);
  EXPECT_EQ(ImageCheckSum(), sum);  // the same from start to start

  // A custom felt changes the felt's name but not the sum.
  TMemFile cards("CARDS3", false, "");
  // A card deck serves as the felt here: it is a usable image whose CRC differs from the built-in
  // felt's, so the table name has to change.
  settings_.TableGraphic = Write("Graphics/felt.png", cards.Bytes());
  LoadImages(settings_);
  EXPECT_EQ(ImageCheckSum(), sum);
  EXPECT_EQ(TableID(), "Table" + Hex8(cards.Crc()));
}

TEST_F(MediaFilesTest, UsableCustomImagesReplaceBuiltInOnes) {
  LoadImages(settings_);
  // The baseline is taken before any setting changes, for the comparison at the end.
  const uint32_t builtin = ImageCheckSum();
  TMemFile deck2("CARDS2", false, "");
  settings_.CardGraphic[0] = "deck.png";  // relative: inside Graphics
  Write("Graphics/deck.png", deck2.Bytes());
  TMemFile avatars("AVATARS", false, "");
  // These are the built-in strip's own bytes, so the avatars' CRC stays the same and the checksum
  // can differ only by the deck. The source and the count of 12 are what change.
  settings_.AvatarGraphic = Write("Graphics/av.png", avatars.Bytes());
  settings_.AvatarCount = "12";
  LoadImages(settings_, Log());
  EXPECT_TRUE(errors_.empty());
  auto f = FindImage("Cards1");
  EXPECT_EQ(f->Source(), "File");
  EXPECT_EQ(f->Crc(), deck2.Crc());
  EXPECT_EQ(AvatarCount(), 12);
  TMemFile deck1("CARDS1", false, "");
  // One term of the sum is swapped. Unsigned arithmetic wraps, so the result is right even when
  // the subtraction passes below zero.
  EXPECT_EQ(ImageCheckSum(), builtin - deck1.Crc() + deck2.Crc());
}

TEST_F(MediaFilesTest, UnusableCustomImagesFallBackWithAnErrorLine) {
  TMemFile chips("CHIPS", false, "");
  // Each case names its setting by a pointer to member, so one loop can fill them all. The cases
  // cover a missing file, a file that is no image, an image of the wrong shape and a folder.
  struct {
    std::string TMediaSettings::*field;
    std::string value;
    const char* name;
  } cases[] = {
      {&TMediaSettings::ChipGraphic, dir_ + "Graphics/missing.png", "Chips"},
      {&TMediaSettings::MobileIcon, Write("Graphics/text.png", "just text"), "MobileIcon"},
      {&TMediaSettings::AvatarGraphic, Write("Graphics/chips.png", chips.Bytes()), "Avatars"},  // 920x38: not square cells
      {&TMediaSettings::LoaderGraphic, dir_ + "Graphics", "Loader"},  // a folder
  };
  // The array counts from 0 and the names from 1, so index 3 is Cards4. The chips image is 920 by
  // 38, while a deck is 4876 by 128.
  settings_.CardGraphic[3] = Write("Graphics/deck.png", chips.Bytes());  // wrong sprite size
  for (auto& c : cases) settings_.*(c.field) = c.value;
  settings_.AvatarCount = "10";
  LoadImages(settings_, Log());
  // Four cases and the deck give five lines, one for each refused file.
  EXPECT_EQ(errors_.size(), std::size(cases) + 1);
  for (auto& c : cases) EXPECT_EQ(FindImage(c.name)->Source(), "Resource") << c.name;
  EXPECT_EQ(FindImage("Cards4")->Source(), "Resource");
  // The configured 10 belongs to the refused custom strip; with the built-in strip back in use,
  // its own 64 cells count.
  EXPECT_EQ(AvatarCount(), 64);
}

TEST_F(MediaFilesTest, SoundsWithTypesAndCustomFiles) {
  LoadSounds(settings_, Log());
  auto list = AudioFiles();
  ASSERT_NE(list, nullptr);
  // Six sounds in two formats each.
  EXPECT_EQ(list->Count(), 12u);
  uint32_t sum = 0;
  for (const char* n : {"beep", "bet", "card", "check", "login", "pot"}) {
    auto ogg = FindSound(std::string(n) + ".ogg");
    // The upper-case extension checks that case is ignored in the whole name, not just before the
    // dot.
    auto mp3 = FindSound(std::string(n) + ".MP3");
    ASSERT_NE(ogg, nullptr);
    ASSERT_NE(mp3, nullptr);
    EXPECT_EQ(ogg->Mime(), "audio/ogg");
    EXPECT_EQ(mp3->Mime(), "audio/mpeg");
    EXPECT_EQ(ogg->Bytes().substr(0, 4), "OggS");
    sum += ogg->Crc() + mp3->Crc();
  }
  EXPECT_EQ(AudioCheckSum(), sum);
  // The extension is part of a sound's name, so the bare word finds nothing.
  EXPECT_EQ(FindSound("beep"), nullptr);

  TMemFile bet("BetOgg", false, "");
  // A custom sound needs no setting: a file in Audio with the served name takes its place. The
  // bytes of another built-in sound make it a valid Ogg file.
  Write("Audio/beep.ogg", bet.Bytes());
  Write("Audio/pot.mp3", "not an mp3");
  LoadSounds(settings_, Log());
  EXPECT_EQ(FindSound("beep.ogg")->Source(), "File");
  EXPECT_EQ(FindSound("pot.mp3")->Source(), "Resource");
  // errors_ has collected both loads, so a count of one also shows that the first load, and sounds
  // without a custom file, logged nothing.
  EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(MediaFilesTest, FilesHandedOutOutliveTheLists) {
  LoadImages(settings_);
  LoadSounds(settings_);
  // Both pointers are taken before the lists go; from then on they alone keep the files reachable
  // for the test.
  auto card = FindImage("Cards1");
  auto sound = FindSound("pot.ogg");
  FreeImages();
  FreeSounds();
  EXPECT_EQ(ImageFiles(), nullptr);
  EXPECT_EQ(AudioFiles(), nullptr);
  EXPECT_EQ(FindImage("Cards1"), nullptr);
  // A PNG file starts with byte 0x89, so the letters begin at offset 1.
  EXPECT_EQ(card->Bytes().substr(1, 3), "PNG");
  EXPECT_EQ(sound->Bytes().substr(0, 4), "OggS");
  FreeImages();  // freeing twice is harmless
}
