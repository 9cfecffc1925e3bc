// A remembered password is kept in local storage scrambled, not encrypted:
// four hexadecimal digits per UTF-16 code unit. It only keeps the password
// from being read at a glance; anyone with the browser profile can reverse it.
// Each program has its own key start and letter case.

function hex4(n) {
  var s = (n & 0xFFFF).toString(16).toUpperCase();
  return "0000".substring(s.length) + s;
}

function makeScrambler(keyStart, lowerCase) {
  function scramble(text) {
    var key = keyStart;
    var out = "";
    var s = String(text);
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      out += hex4(key ^ c);
      key -= c;
      if (key < 0) key = keyStart;
    }
    return lowerCase ? out.toLowerCase() : out;
  }
  // "" for text that is not a scrambled password.
  function unscramble(hex) {
    var s = String(hex || "");
    if (s.length % 4 !== 0 || !/^[0-9A-Fa-f]*$/.test(s)) return "";
    var key = keyStart;
    var out = "";
    for (var i = 0; i < s.length; i += 4) {
      var c = (parseInt(s.substr(i, 4), 16) ^ key) & 0xFFFF;
      out += String.fromCharCode(c);
      key -= c;
      if (key < 0) key = keyStart;
    }
    return out;
  }
  return { scramble: scramble, unscramble: unscramble };
}
