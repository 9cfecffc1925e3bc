// The scripted admin server's data, read from the server's own C++ tables so
// that the field names, settings and language rows are those DVService sends:
// the grid columns of accounts, ring games and tournaments, the settings list
// with its category headers, the default language texts, and the connection
// grids' fixed headers.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const src = (...p) => fs.readFileSync(path.join(ROOT, ...p), "utf8");

// The entries of a C++ array of braced initializers: each entry as a list of
// its comma-separated items, string literals joined and unquoted, nullptr as null.
function cppEntries(text, arrayName) {
  let i = text.indexOf(arrayName + "[] = {");
  if (i < 0) throw new Error("no array " + arrayName);
  i = text.indexOf("{", i) + 1;
  const entries = [];
  let depth = 0, item = "", items = [], str = null;
  for (; i < text.length; i++) {
    const ch = text[i];
    if (str !== null) {
      if (ch === "\\") { str += ch + text[++i]; continue; }
      if (ch === '"') { item += JSON.parse('"' + str + '"'); str = null; continue; }
      str += ch;
      continue;
    }
    if (ch === '"') { str = ""; continue; }
    if (ch === "/" && text[i + 1] === "/") { i = text.indexOf("\n", i); continue; }
    if (ch === "{") { depth++; if (depth === 1) { items = []; item = ""; continue; } }
    if (ch === "}") {
      if (depth === 0) break;
      depth--;
      if (depth === 0) { items.push(item.trim()); entries.push(items.map((t) => (t === "nullptr" ? null : t))); continue; }
    }
    if (ch === "," && depth === 1) { items.push(item.trim()); item = ""; continue; }
    if (depth >= 1) item += /\s/.test(ch) ? (item.endsWith(" ") ? "" : " ") : ch;
  }
  return entries;
}

const NUMERIC = /^pt(Int|Cur)$/;

// The grid's columns in the server's order. A game's grid puts its one
// unstored column (Status, stored at null) right after the first (Name).
function gridColumns(entries, gridAt, typeAt, storedAt) {
  let list = entries.filter((e) => e[gridAt]);
  if (storedAt !== undefined) {
    const unstored = list.filter((e) => e[storedAt] === null);
    list = list.slice(0, 1).concat(unstored, list.slice(1).filter((e) => e[storedAt] !== null));
  }
  return list.map((e) => ({ field: e[gridAt], number: NUMERIC.test(e[typeAt]) }));
}

export const accountColumns = gridColumns(cppEntries(src("server", "players", "accounts", "account_props.cpp"), "kSpecs"), 6, 2);
export const ringColumns = gridColumns(cppEntries(src("server", "ring", "ring_settings.cpp"), "kSpecs"), 6, 2, 5);
export const tourneyColumns = gridColumns(cppEntries(src("server", "tournaments", "tourney_settings_table.cpp"), "kDefs"), 8, 3, 1);

export const connectionHeaders = ["SessionID", "Status", "Player", "Lang", "PC", "IP", "Proxy", "Connect", "Login",
  "LastAct", "PacketsIn", "PacketsOut"];
export const connectionNumbers = ["No", "No", "No", "Yes", "No", "No", "No", "No", "No", "No", "Yes", "Yes"];
export const adminConnectionHeaders = ["SessionID", "Admin", "IP", "Proxy", "Connect", "Login", "LastAct"];

// The settings list in the console's order, headers (empty Key) included.
export function settingsRows() {
  const rows = [];
  let manager = false;
  const re = /^DV_SETTINGS_HEADER\(\d+,\s*("(?:[^"\\]|\\.)*"),\s*("(?:[^"\\]|\\.)*")\)|^DV_SETTING\((\w+),\s*(\w+),\s*("(?:[^"\\]|\\.)*"),\s*("(?:[^"\\]|\\.)*"),\s*("(?:[^"\\]|\\.)*")\)/gm;
  for (const m of src("server", "core", "settings_list.inc").matchAll(re)) {
    if (m[1]) {
      const desc = JSON.parse(m[1]);
      manager = desc === "Manager Settings";
      rows.push({ Key: "", Desc: desc, Value: "", Help: JSON.parse(m[2]), Rights: "Yes", LiveEdit: "Yes", SMEdit: "Yes" });
    } else {
      rows.push({ Key: m[3], Desc: JSON.parse(m[6]), Value: JSON.parse(m[5]), Help: JSON.parse(m[7]), Rights: "Yes",
        LiveEdit: "Yes", SMEdit: manager ? "No" : "Yes", Type: m[4] });
    }
  }
  return rows;
}

// The language list as the server orders it: each category's header (empty
// Key, its caption and help) before the category's texts (key, default text,
// description and help sentence).
export function languageRows() {
  const lit = (x) => [...x.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((y) => JSON.parse('"' + y[1] + '"')).join("");
  const strings = '((?:"(?:[^"\\\\]|\\\\.)*"\\s*)+)';
  const cats = src("server", "core", "language_categories.cpp");
  const sentences = [...cats.substring(cats.indexOf("kLangHelpSentences"), cats.indexOf("kLangCategories["))
    .matchAll(new RegExp(strings + "\\s*,", "g"))].map((m) => lit(m[1]));
  const headers = [...cats.matchAll(new RegExp("\\{" + strings + ",\\s*" + strings + ",\\s*(\\d+),\\s*(\\d+)\\}", "g"))]
    .map((m) => ({ Desc: lit(m[1]), Help: lit(m[2]), first: Number(m[3]) }));
  const texts = [];
  for (const f of ["language_texts_1.cpp", "language_texts_2.cpp"]) {
    const re = new RegExp('\\{"(\\w+)",\\s*' + strings + ",\\s*" + strings + ",\\s*(\\d+)\\s*,\\s*(?:true|false)\\}", "gs");
    for (const m of src("server", "core", f).matchAll(re)) {
      texts.push({ Key: m[1], Value: lit(m[2]), Desc: lit(m[3]), Help: Number(m[4]) ? sentences[Number(m[4])] : "" });
    }
  }
  const rows = [];
  texts.forEach((t, i) => {
    for (const h of headers) if (h.first === i) rows.push({ Key: "", Value: "", Desc: h.Desc, Help: h.Help });
    rows.push(t);
  });
  return rows;
}

// The Init shape of a big grid: every column shown, 100 pixels wide.
export function gridInit(command, columns, rows, custom) {
  const m = { Command: command, Fields: columns.map((c) => c.field), Numbers: columns.map((c) => (c.number ? "Yes" : "No")),
    Show: columns.map(() => "Yes"), Widths: columns.map(() => 100) };
  if (custom) m.Custom = custom;
  rows.forEach((r, i) => { m["Values" + (i + 1)] = columns.map((c) => String(r[c.field] ?? "")); });
  m.Count = rows.length;
  return m;
}

export function connInit(command, headers, numbers, rows) {
  const m = { Command: command, Headers: headers, Numbers: numbers };
  rows.forEach((r, i) => { m["Values" + (i + 1)] = r; });
  m.Count = rows.length;
  return m;
}
