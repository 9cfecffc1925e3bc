// Random texts for secrets (the PC identifier and the salt of a new stored
// password hash) come from the browser's cryptographic source only.
function randomHex(digits) {
  var bytes = new Uint8Array(Math.ceil(digits / 2));
  crypto.getRandomValues(bytes);
  var out = "";
  for (var i = 0; i < bytes.length; i++) out += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
  return out.substring(0, digits).toUpperCase();
}

// The PC identifier: 8 upper-case hex digits kept in local storage under
// "PCID"; "00000000" when local storage is unavailable.
function loadPCID() {
  if (!localStore.available()) return "00000000";
  var id = localStore.get("PCID");
  if (!id || !/^[0-9A-F]{8}$/.test(id)) {
    id = randomHex(8);
    localStore.set("PCID", id);
  }
  return id;
}
