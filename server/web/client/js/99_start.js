// Start of the client: the debug log's first line names the version and the
// platform the page was built for; then the shell's start-up, then connect.
debugLog("MSG", "Version " + clientVersion + " : " + params.sitePlatform);
client.pcid = loadPCID();
if (typeof window !== "undefined") {
  // For the debug window and for tests in the browser: the log, the state and
  // the entry that takes one received frame.
  window.pokerDebug = { lines: debugLines, client: client, meters: meters, receive: receive, draw: draw,
    animStart: animStart, animEnd: animEnd, heldCount: heldCount };
}
draw.startUp(connect);
