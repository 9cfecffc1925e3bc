// Random texts for secrets (salts, identifiers) come from the browser's
// cryptographic source only, never from Math.random.
function randomHex(digits) {
  var bytes = new Uint8Array(Math.ceil(digits / 2));
  crypto.getRandomValues(bytes);
  var out = "";
  for (var i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
  return out.substring(0, digits).toUpperCase();
}

// A stored password hash: 8 random upper-case hex digits s, "-", and the
// SHA-256 hex of the SHA-256 hex of password + s. Empty for an empty password.
function storedHash(password, salt) {
  if (password === "") return "";
  var s = salt === undefined ? randomHex(8) : salt;
  return s + "-" + sha256Hex(sha256Hex(password + s));
}
