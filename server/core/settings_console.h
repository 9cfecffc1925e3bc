// How the admin console and the API treat the settings: which ones they may
// change and when, which changes touch the directory listing, what the
// console shows for a value, and the stamp of the site news.
//
// Safe from any thread.
#pragma once

#include <string>

class TSysVar;

// False for the 15 instance settings owned by the registry.
bool IsConsoleEditable(const TSysVar& Setting);
// False for the API's own logging switches (LogAPI, LogAPIExempt).
bool IsAPIEditable(const TSysVar& Setting);
// False for the settings that may change only while the game server is stopped.
bool IsLiveEditable(const TSysVar& Setting);
// Whether a change of Setting must refresh the directory listing (only while
// the game server runs).
bool AffectsListing(const TSysVar& Setting);

// What the console shows for the value: empty for a header or an empty value,
// ten asterisks for secrets, "Chars: " + the length for long texts, the bound
// addresses for LocalIP "All", else the value.
std::string DisplayValue(const TSysVar& Setting);

// SiteNewsDate := the current local time as "YYYY-MM-DD HH:MM".
void StampSiteNewsDate();
