// The debugger's lines: local time "hh:mm:ss.mmm", a blank, a kind ("MSG"
// connection events, "ERR" errors, "CON" the window's script errors) and the
// text. The last debugMaxLines are kept.

function debugTime(date) {
  var d = date || new Date();
  function two(n) { return (n < 10 ? "0" : "") + n; }
  var ms = d.getMilliseconds();
  return two(d.getHours()) + ":" + two(d.getMinutes()) + ":" + two(d.getSeconds()) + "." +
    (ms < 100 ? (ms < 10 ? "00" : "0") : "") + ms;
}

function debugLine(kind, text) {
  var line = debugTime() + " " + kind + " " + text;
  state.debug.push(line);
  if (state.debug.length > debugMaxLines) state.debug.splice(0, state.debug.length - debugMaxLines);
  if (show.debugLine) show.debugLine(line);
  return line;
}
