// The client's debug log: each line the UTC time (hh:mm:ss.mmm), a blank, a
// kind ("MSG ", "ERR " or "CON ") and the text.
var clientVersion = "7.19";
var debugLines = [];

function debugTime() {
  var d = new Date();
  function two(n) { return (n < 10 ? "0" : "") + n; }
  var ms = d.getUTCMilliseconds();
  return two(d.getUTCHours()) + ":" + two(d.getUTCMinutes()) + ":" + two(d.getUTCSeconds()) + "." +
    (ms < 100 ? (ms < 10 ? "00" : "0") : "") + ms;
}

function debugLog(kind, text) {
  var line = debugTime() + " " + kind + " " + text;
  debugLines.push(line);
  var box = document.getElementById("debug_log");
  if (box) box.textContent += line + "\n";
}
