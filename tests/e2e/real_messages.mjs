// The player messages a real DVService sends, as recorded in
// fixtures/real_messages.json (record_real_messages.py records them again
// from the real server and fails on a drift). Scripted servers start from
// these and change only the data of a message: a member the real server
// does not send cannot be made up here.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REAL = JSON.parse(fs.readFileSync(path.join(HERE, "fixtures", "real_messages.json"), "utf8"));

export function realMessage(kind, data = {}) {
  if (!REAL[kind]) throw new Error("no recorded message " + kind);
  const m = structuredClone(REAL[kind]);
  for (const [k, v] of Object.entries(data)) {
    if (!(k in m)) throw new Error(kind + " has no member " + k);
    m[k] = v;
  }
  return m;
}
