// The directory listing: the online and offline forms carry exactly their
// fields in order, and a running server posts them to the directory (a local
// HTTP server here) in the order asked, the offline one only once listed.
#include "server/core/directory_listing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/http_client/tests/support/local_http_server.h"
#include "server/core/event_log.h"
#include "server/core/global_var.h"
#include "server/core/settings_table.h"

namespace {

TEST(BuildListingForm, OnlineAndOffline) {
  TListingFacts f;
  f.URLDec = "http://1.2.3.4:8080/";
  f.URLEnc = "AB12";
  f.URLSalt = "CD34";
  f.URLCRC = "EF56";
  f.OpenRing = 2;
  f.Logins = 7;
  f.MaxSessions = "1000";
  f.SiteName = "My Site & Co";
  f.SiteDescription = "Fun";
  EXPECT_EQ(BuildListingForm(f, true),
            "Command=SetServer&URL=http://1.2.3.4:8080/&TType=Ring&Log=7&Max=1000&PW=No"
            "&Server=Dorvik%207.19&SiteInfo=Fun&SiteName=My%20Site%20%26%20Co&Status=Online"
            "&URLEnc=AB12&URLSalt=CD34&URLCRC=EF56&Version=7.19");
  f.OpenTrny = 1;
  f.SitePassword = "x";
  std::string both = BuildListingForm(f, true);
  EXPECT_NE(both.find("&TType=Both&"), std::string::npos);
  EXPECT_NE(both.find("&PW=Yes&"), std::string::npos);
  f.OpenRing = 0;
  EXPECT_NE(BuildListingForm(f, true).find("&TType=Tourney&"), std::string::npos);
  EXPECT_EQ(BuildListingForm(f, false),
            "Command=SetServer&URL=http://1.2.3.4:8080/&Status=Offline&Version=7.19");
}

TEST(StartListing, PostsOnlineThenOfflineToTheDirectory) {
  char tmpl[] = "/tmp/dv_listing_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  dvtest::LocalHttpServer sink(dir + "/record.txt");
  setenv("DV_DIRECTORY_URL", sink.Url("http", "/dir").c_str(), 1);
  Setting::DirListing.SetsValue("Yes");
  Setting::SiteName.SetsValue("Test Site");
  GlobalVar.SetURLDec("http://127.0.0.1/");
  GlobalVar.SetListed(false);
  GlobalVar.SetLastRefresh(0);

  StartListing(true);  // not running: nothing
  StopListingThreads();
  EXPECT_TRUE(sink.Requests().empty());

  GlobalVar.SetRunning(true);
  StartListing(true);
  StartListing(true);  // within 30 s of the last post once it is done, or queued behind it
  StartListing(false);
  StopListingThreads();
  StartListing(false);  // listed now: the offline post goes too
  StopListingThreads();
  GlobalVar.SetRunning(false);

  auto r = sink.Requests();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r.front().method, "POST");
  EXPECT_EQ(r.front().userAgent, "Mozilla/5.0 (compatible; DV Server)");
  ASSERT_EQ(r.front().fields.size(), 14u);
  EXPECT_EQ(r.front().fields[0], (std::pair<std::string, std::string>("Command", "SetServer")));
  EXPECT_EQ(r.front().fields[8], (std::pair<std::string, std::string>("SiteName", "Test Site")));
  EXPECT_EQ(r.front().fields[9], (std::pair<std::string, std::string>("Status", "Online")));
  const auto& off = r.back().fields;
  ASSERT_EQ(off.size(), 4u);
  EXPECT_EQ(off[2], (std::pair<std::string, std::string>("Status", "Offline")));
  EXPECT_FALSE(GlobalVar.Listed());
  EXPECT_NE(LogData.GetAllEvents().find("Update Dorvik Directory"), std::string::npos);
  unsetenv("DV_DIRECTORY_URL");
  Setting::DirListing.SetsValue("No");
  std::filesystem::remove_all(dir);
}

// A stop that comes while the online post is still queued or in flight
// posts offline after it, so the server never stays listed.
TEST(StartListing, OfflineFollowsAnOnlinePostInFlight) {
  char tmpl[] = "/tmp/dv_listing_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  dvtest::LocalHttpServer sink(dir + "/record.txt");
  setenv("DV_DIRECTORY_URL", sink.Url("http", "/dir").c_str(), 1);
  Setting::DirListing.SetsValue("Yes");
  Setting::SiteName.SetsValue("Test Site");
  GlobalVar.SetURLDec("http://127.0.0.1/");
  GlobalVar.SetListed(false);
  GlobalVar.SetLastRefresh(0);
  GlobalVar.SetRunning(true);
  StartListing(true);
  StartListing(false);  // not listed yet, but the online post is on its way
  StopListingThreads();
  GlobalVar.SetRunning(false);
  auto r = sink.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r.back().fields[2], (std::pair<std::string, std::string>("Status", "Offline")));
  EXPECT_FALSE(GlobalVar.Listed());
  unsetenv("DV_DIRECTORY_URL");
  Setting::DirListing.SetsValue("No");
  std::filesystem::remove_all(dir);
}

}  // namespace
