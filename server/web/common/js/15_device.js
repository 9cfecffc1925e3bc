// The browser's full-screen functions, the device tests and the host part of
// a WebSocket address.

function fullScreenAvailable() {
  var d = document.documentElement;
  return !!(d.requestFullscreen || d.webkitRequestFullscreen);
}

function fullScreenActive() {
  return !!(document.fullscreenElement || document.webkitFullscreenElement);
}

function fullScreenEnter() {
  var d = document.documentElement;
  try {
    var p = d.requestFullscreen ? d.requestFullscreen() : d.webkitRequestFullscreen ? d.webkitRequestFullscreen() : null;
    if (p && p.catch) p.catch(function () { /* refused */ });
  } catch (e) { /* refused */ }
}

function fullScreenExit() {
  try {
    var p = document.exitFullscreen ? document.exitFullscreen() : document.webkitExitFullscreen ? document.webkitExitFullscreen() : null;
    if (p && p.catch) p.catch(function () { /* not in full screen */ });
  } catch (e) { /* not in full screen */ }
}

function fullScreenToggle() { if (fullScreenActive()) fullScreenExit(); else fullScreenEnter(); }

function isTouchDevice() {
  return ("ontouchstart" in window) || (navigator.maxTouchPoints || 0) > 0;
}

function isAndroid() { return /Android/i.test(navigator.userAgent || ""); }

// A host name for a URL: an IPv6 literal (a ":" without "[") goes in brackets.
function bracketHost(host) {
  var h = String(host);
  if (h.indexOf(":") >= 0 && h.charAt(0) !== "[") h = "[" + h + "]";
  return h;
}
