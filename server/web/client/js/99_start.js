// Start of the client: the debug log's first line names the version and the
// platform the page was built for; then the shell's start-up, then connect.
debugLog("MSG", "Version " + clientVersion + " : " + params.sitePlatform);
client.pcid = loadPCID();
if (typeof window !== "undefined" && window.pokerTestHooks === true) {
  // Browser tests set pokerTestHooks before the page loads and get the log,
  // the state and the entry that takes one received frame. Ordinary pages do
  // not: the state holds the seed that proves a reconnect.
  window.pokerDebug = { lines: debugLines, client: client, meters: meters, receive: receive, draw: draw, req: req,
    animStart: animStart, animEnd: animEnd, heldCount: heldCount };
}
draw.startUp(connect);
