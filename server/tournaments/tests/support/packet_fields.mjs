// Reads a file of JSON texts, one per line, parses each with JSON.parse and
// prints its members: a "#" line per record, then one line per member,
// name "=" kind ":" value, kind s (string), n (number) or a (array, its
// elements as text joined by U+001F). A text that does not parse prints
// "!" and the error, so the caller sees which packet was broken.
import { readFileSync } from "node:fs";

const lines = readFileSync(process.argv[2], "utf8").split("\n").filter((l) => l.length > 0);
const out = [];
for (const line of lines) {
  out.push("#");
  let obj;
  try {
    obj = JSON.parse(line);
  } catch (e) {
    out.push("!" + e.message);
    continue;
  }
  for (const [k, v] of Object.entries(obj)) {
    if (Array.isArray(v)) out.push(k + "=a:" + v.map(String).join("\u001f"));
    else if (typeof v === "number") out.push(k + "=n:" + String(v));
    else out.push(k + "=s:" + String(v));
  }
}
process.stdout.write(out.join("\n") + "\n");
