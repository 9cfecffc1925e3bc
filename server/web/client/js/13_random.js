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
