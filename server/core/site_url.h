// The site's public URL for the server directory, and the look-up of the
// server's public address.
//
// UpdateSiteURL recomputes GlobalVar's URLDec, URLCRC, URLSalt and URLEnc
// from the settings InternetURL, SSL, AppendPort, HTTPPort, HTTPSPort and
// SitePassword; it is called by the thread that starts the game server or
// changes those settings. The look-up asks the directory service's
// public-address endpoint (a GET answered "IP=" + address) and blocks the
// caller for at most the HTTP client's time-outs. Safe from any thread.
#pragma once

#include <string>

void UpdateSiteURL();

// The URL of the public-address endpoint: the one set by
// SetPublicIPLookupURL, else the environment variable DV_LOOKUP_URL, else the
// directory service's own.
std::string PublicIPLookupURL();
void SetPublicIPLookupURL(const std::string& URL);  // "" restores the default

// Asks the endpoint. True when the reply is "IP=" followed by an IPv4 or
// IPv6 address (at most 99 characters), given in Address; otherwise false with
// the request's error message or the unexpected reply in Error.
bool LookupPublicIP(std::string& Address, std::string& Error);

// The game-server start's AutoLookup step: looks the address up and, only
// when that succeeded, stores it as the InternetURL setting (an IPv6 address
// in square brackets). A failure is logged as an error and leaves
// InternetURL as it was. Answers whether InternetURL was set.
bool AutoLookupInternetURL();
// Its second half, for a look-up made earlier (outside a lock): logs the
// failure, or stores Address as InternetURL. Answers Found.
bool StoreLookedUpAddress(bool Found, const std::string& Address, const std::string& Error);
