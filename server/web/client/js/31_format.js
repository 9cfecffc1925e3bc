// Number and time forms. Pure functions of their arguments and the player's
// settings (DecimalUSA, TimeFormat12) and the language texts; nothing here
// touches the page.

function decimalMark() { return pon("DecimalUSA") ? "." : ","; }
function thousandsMark() { return pon("DecimalUSA") ? "," : "."; }

// Two decimals at most, trailing zeros dropped: 0.5 -> "0.5", 25 -> "25".
function trimDecimals(v) {
  var s = (Math.round(v * 100) / 100).toFixed(2);
  s = s.replace(/\.?0+$/, "");
  if (s === "-0") s = "0";
  return s.replace(".", decimalMark());
}

// Short form of the lobby cells: K from 10000, M from a million, B from a
// billion.
function shortNumber(value) {
  var v = Number(value);
  if (!isFinite(v)) return String(value);
  var a = Math.abs(v);
  if (a >= 1000000000) return trimDecimals(v / 1000000000) + "B";
  if (a >= 1000000) return trimDecimals(v / 1000000) + "M";
  if (a >= 10000) return trimDecimals(v / 1000) + "K";
  return trimDecimals(v);
}

// Full form: whole numbers plain, others with two decimals; the thousands
// separator from 10000 up.
function fullNumber(value) {
  var v = Number(value);
  if (!isFinite(v)) return String(value);
  var neg = v < 0;
  var a = Math.abs(v);
  var cents = Math.round(a * 100);
  var whole = Math.floor(cents / 100);
  var frac = cents % 100;
  var w = String(whole);
  if (whole >= 10000) w = w.replace(/\B(?=(\d{3})+(?!\d))/g, thousandsMark());
  var s = w;
  if (frac !== 0) s += decimalMark() + (frac < 10 ? "0" : "") + frac;
  return (neg && cents !== 0 ? "-" : "") + s;
}

// Reads a number typed by the player in his own format. Returns NaN when the
// text is no number.
function parseNumber(text) {
  var s = String(text === undefined ? "" : text).trim().replace(/\s/g, "");
  if (s === "") return NaN;
  var dec = decimalMark();
  var sep = thousandsMark();
  if (s.indexOf(dec) < 0 && s.indexOf(sep) >= 0) {
    // Only the other mark was typed: a thousands separator when every group
    // after it has three digits, else the decimal mark the player meant.
    var parts = s.split(sep);
    var grouped = parts.length > 1 && parts.slice(1).every(function (p) { return p.length === 3; });
    s = grouped ? parts.join("") : parts.join(".");
  } else {
    s = s.split(sep).join("").replace(dec, ".");
  }
  if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(s)) return NaN;
  return parseFloat(s);
}

function currencyMask(amountText, primary) {
  var s = client.site || {};
  var mask = truthy(primary === undefined ? "Yes" : primary) ? s.PrimaryMask : s.SecondaryMask;
  if (!mask) return amountText;
  return String(mask).split("%1%").join(amountText);
}

function textWith(key, value) {
  return tr(key).split("%1%").join(value);
}

// ---- times -----------------------------------------------------------------

function two(n) { return (n < 10 ? "0" : "") + n; }

// "YYYY-MM-DD HH:MM[:SS]" in UTC to a Date; null when it is not such a time.
function parseServerTime(text) {
  var m = /^(\d{4})-(\d{1,2})-(\d{1,2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?/.exec(String(text || "").trim());
  if (!m) return null;
  var d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], m[6] === undefined ? 0 : +m[6]));
  d.hasSeconds = m[6] !== undefined;
  return d;
}

function clockText(d, withSeconds) {
  var h = d.getHours();
  var t = two(d.getMinutes()) + (withSeconds ? ":" + two(d.getSeconds()) : "");
  if (pon("TimeFormat12")) {
    var h12 = h % 12 === 0 ? 12 : h % 12;
    return textWith(h < 12 ? "LobbyCaptionAMTime" : "LobbyCaptionPMTime", h12 + ":" + t);
  }
  return two(h) + ":" + t;
}

// A server time in local time, in the same form.
function localTime(text) {
  var d = parseServerTime(text);
  if (!d) return String(text || "");
  return d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate()) + " " + clockText(d, d.hasSeconds);
}

// A server time in the lists: month text, day, local time.
function listTime(text) {
  var d = parseServerTime(text);
  if (!d) return String(text || "");
  return tr("LobbyCaptionMonth" + two(d.getMonth() + 1)) + " " + d.getDate() + " " + clockText(d, d.hasSeconds);
}

// Sort key of a server time: the UTC text itself sorts in time order.
function timeSortKey(text) {
  var d = parseServerTime(text);
  return d ? String(d.getTime()).padStart(15, "0") : String(text || "");
}
