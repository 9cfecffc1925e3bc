// Start of the client: the debug log's first line names the version and the
// platform the page was built for.
debugLog("MSG", "Version " + clientVersion + " : " + params.sitePlatform);
