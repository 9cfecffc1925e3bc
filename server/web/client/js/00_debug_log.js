// The client's debug log. Each line is the UTC time (hh:mm:ss.mmm), a blank,
// a kind and the text. Kinds: "MSG" (protocol and life-cycle notes), "ERR"
// (a frame or a handler failed) and "CON" (a script error the browser
// reported). The lines are kept for the debug window and for the server's
// Debug command; the oldest go once the log holds debugMaxLines, so a long
// session cannot grow it without bound.
var clientVersion = "7.19";
var debugLines = [];
var debugMaxLines = 5000;

function debugTime(date) {
  var d = date || new Date();
  function two(n) { return (n < 10 ? "0" : "") + n; }
  var ms = d.getUTCMilliseconds();
  return two(d.getUTCHours()) + ":" + two(d.getUTCMinutes()) + ":" + two(d.getUTCSeconds()) + "." +
    (ms < 100 ? (ms < 10 ? "00" : "0") : "") + ms;
}

// kind: "MSG", "ERR" or "CON".
function debugLog(kind, text) {
  var line = debugTime() + " " + kind + " " + text;
  debugLines.push(line);
  if (debugLines.length > debugMaxLines) debugLines.splice(0, debugLines.length - debugMaxLines);
  var box = typeof document !== "undefined" && document.getElementById ? document.getElementById("debug_log") : null;
  if (box) {
    box.appendChild(document.createTextNode(line + "\n"));
    while (box.childNodes.length > debugMaxLines) box.removeChild(box.firstChild);
  }
  return line;
}

// Script errors anywhere in the page go to the log as "CON" lines.
if (typeof window !== "undefined" && window.addEventListener) {
  window.addEventListener("error", function (e) {
    debugLog("CON", (e && e.message ? e.message : String(e)) +
      (e && e.filename ? " (" + e.filename + ":" + e.lineno + ")" : ""));
  });
}
