// Sending: every request carries the session ID and the next packet number,
// goes out as one JSON text frame and is counted by the outgoing meter.
// nameKey is "Response", except for the one request sent under "response".
function sendRequest(name, keys, nameKey) {
  var msg = {};
  msg[nameKey || "Response"] = name;
  msg.ID = client.sessionID;
  msg.PNum = client.pnum + 1;
  if (keys) for (var k in keys) if (Object.prototype.hasOwnProperty.call(keys, k)) msg[k] = keys[k];
  var text = JSON.stringify(msg);
  var ws = socket;
  if (!ws || ws.readyState !== 1) {
    debugLog("ERR", "Not connected, not sent: " + name);
    return false;
  }
  client.pnum = msg.PNum;
  try {
    ws.send(text);
  } catch (e) {
    debugLog("ERR", "Send " + name + ": " + (e && e.message ? e.message : e));
    return false;
  }
  meterOut(utf8Length(text));
  return true;
}
