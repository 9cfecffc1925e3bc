"use strict";
const test = require("node:test");
const assert = require("node:assert");
const crypto = require("node:crypto");
const { loadClient, serverVectors, localVectors } = require("./client_loader.cjs");

const c = loadClient("all");

test("SHA-256 matches the published test vectors", () => {
  const cases = [
    ["", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"],
    ["abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"],
    ["abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"],
    ["abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
      "CF5B16A778AF8380036CE59E7B0492370B249B11E8F07A51AFAC45037AFEE9D1"],
    ["a".repeat(1000000), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"],
  ];
  for (const [text, hex] of cases) assert.strictEqual(c.sha256Hex(text), hex, text.slice(0, 20));
});

test("SHA-256 of UTF-8 text agrees with node at every padding length", () => {
  for (let n = 0; n < 200; n++) {
    const text = "x\u00e9\u20ac\ud83d\ude00".repeat(n).slice(0, n);
    assert.strictEqual(c.sha256Hex(text), crypto.createHash("sha256").update(text, "utf8").digest("hex").toUpperCase(), "n=" + n);
    assert.strictEqual(c.utf8Length(text), Buffer.byteLength(text, "utf8"), "len n=" + n);
  }
});

// The masked-card vectors: the ones made here with python's hashlib, and the
// server's file when it is committed (read by field names, case-insensitive).
function field(o, ...names) {
  for (const k of Object.keys(o)) if (names.includes(k.toLowerCase())) return o[k];
  return undefined;
}

test("local vectors unmask to their values", () => {
  const v = localVectors();
  for (const e of v.ecards.concat(v.outOfRange)) {
    assert.strictEqual(JSON.stringify(Array.from(c.unmaskCards(e.seed, e.salt, e.masked))), JSON.stringify(e.cards));
  }
  for (const h of v.handhelper) {
    assert.strictEqual(c.unmaskRank(h.seed, h.hsalt, h.hrank), h.high);
    assert.strictEqual(c.unmaskRank(h.seed, h.lsalt, h.lrank), h.low);
  }
});

test("the server's vectors file, when present, unmasks on the client", (t) => {
  const v = serverVectors();
  if (!v) { t.skip("tests/vectors/masked_cards.json is not committed yet"); return; }
  let checked = 0;
  (function walk(o) {
    if (Array.isArray(o)) { o.forEach(walk); return; }
    if (!o || typeof o !== "object") return;
    const seed = field(o, "seed");
    const salt = field(o, "salt");
    const masked = field(o, "masked", "cards_masked", "maskedcards");
    const cards = field(o, "cards", "codes");
    if (typeof seed === "string" && typeof salt === "string" && Array.isArray(masked) && Array.isArray(cards)) {
      const got = Array.from(c.unmaskCards(seed, salt, masked));
      assert.strictEqual(JSON.stringify(got), JSON.stringify(cards.map((x) => (x >= 0 && x <= 53 ? x : 0))));
      checked++;
    }
    const hsalt = field(o, "hsalt"), hrank = field(o, "hrank");
    if (typeof seed === "string" && typeof hsalt === "string" && typeof hrank === "string") {
      assert.strictEqual(c.unmaskRank(seed, hsalt, hrank), Number(field(o, "high")));
      const lsalt = field(o, "lsalt"), lrank = field(o, "lrank");
      if (typeof lsalt === "string") {
        const low = Number(field(o, "low"));
        assert.strictEqual(c.unmaskRank(seed, lsalt, lrank), low === 0xFFFFFF ? 0 : low);
      }
      checked++;
    }
    for (const k of Object.keys(o)) walk(o[k]);
  })(v);
  assert.ok(checked > 0, "no case recognised in the server's vectors file");
});

test("the committed local vectors are what make_masked_vectors.py writes", () => {
  const { execFileSync } = require("node:child_process");
  const path = require("node:path");
  const fs = require("node:fs");
  const out = execFileSync("python3", [path.join(__dirname, "make_masked_vectors.py")], { encoding: "utf8" });
  assert.strictEqual(out, fs.readFileSync(path.join(__dirname, "masked_vectors.json"), "utf8"));
});
