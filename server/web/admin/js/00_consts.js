// The console's fixed values. The product's online help page, version
// service and patches page have no address yet: Load Help File opens nothing,
// the patches link is hidden and Version Check reports "Error".
var adminVersion = "7.19";
var helpPageURL = "";
var versionServiceURL = "";
var patchesPageURL = "";

// The server closes a connection whose frame is longer than this (in UTF-8
// bytes), losing the command, so the console refuses to send such a frame.
var maxFrameBytes = 65536;
var debugMaxLines = 5000;
var retryFirstMs = 1000, retryNextMs = 10000;
var pauseHoldMs = 5000;

// The remembered password's scramble: key start 65535, lower-case digits.
var adminScramble = makeScrambler(65535, true);
