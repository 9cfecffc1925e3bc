// Loads the console's script (the shared folder, then js/*.js) into one
// node:vm context with the player client's loader.
"use strict";
const path = require("node:path");
const { loadClient } = require("../../client/tests/client_loader.cjs");

const JS = path.join(__dirname, "..", "js");

function loadAdmin(opts = {}) {
  const c = loadClient("all", Object.assign({ dir: JS, filename: "admin.js", params: { wsPort: 8443, useSSL: "No" } }, opts));
  c.createStores();
  return c;
}

module.exports = { loadAdmin };
