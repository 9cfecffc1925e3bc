// The directory listing: the server's entry in the public directory of
// card-room servers.
//
// While the game server runs and the setting DirListing is on, the entry
// (address, name, description, kinds of games, players logged in, whether a
// site password protects it) is posted as online: at once when the game
// server starts, every 180 s from the timer thread and after setting changes
// (the GUI thread); an online post within 30 s of the last one is skipped.
// When the game server stops and the directory holds the entry, the offline
// state is posted.
//
// Each post runs on a short-lived thread "DV_Listing". Posts are serialised in
// the order they were asked for (a ticket each), so an offline post can never
// overtake an online one, and each has connect and read time-outs. The
// threads are tracked: StopListingThreads joins them all, so none outlives the
// log and the settings it uses.
//
// Wire format (a form POST, the values already encoded, one pair each, in
// this order): Command=SetServer, URL (the site URL, unencoded), then when
// online TType, Log, Max, PW, Server, SiteInfo, SiteName (the last three
// URL-encoded), Status=Online, URLEnc, URLSalt, URLCRC (unencoded), or when
// offline Status=Offline; last Version=7.19. The directory answers "Ok".
//
// Thread safety: every function is safe from any thread. The tracked threads
// are guarded by one mutex; the ticket order by another.
#pragma once

#include <string>

// What an online post reports.
struct TListingFacts {
  std::string URLDec, URLEnc, URLSalt, URLCRC;
  int OpenRing = 0, OpenTrny = 0, Logins = 0;
  std::string MaxSessions, SitePassword, SiteName, SiteDescription;
};

// The encoded form body for an online (Show) or offline post.
std::string BuildListingForm(const TListingFacts& Facts, bool Show);

// The directory's endpoint: $DV_DIRECTORY_URL when set, else the built-in one.
std::string DirectoryURL();
inline constexpr const char* kDirectoryName = "Dorvik Directory";

// Starts a post when the rules allow (see above).
void StartListing(bool Show);

// Waits for every listing thread to end. Called at service stop.
void StopListingThreads();
