// Captions come only from the Language packet's texts, addressed by key, and
// every value from the server that is placed into the page goes through
// esc() unless it is a text meant as markup (language texts with <br>, News,
// FAQ and a game's description).

function tr(key) { return langText(key); }

// Language texts may carry <br>; nothing else of them is markup. The server's
// message texts are language texts too, so they get the same treatment.
function breaksHtml(text) {
  return esc(text).replace(/&lt;br\s*\/?&gt;/gi, "<br>");
}

function trHtml(key) { return breaksHtml(tr(key)); }

// Elements carry data-t="Key" for their text, data-th for a text with <br>,
// data-tt holds a tool tip's key (see the tool tips).
function captionsApply(root) {
  if (typeof $ === "undefined") return;
  var r = $(root);
  r.find("[data-t]").each(function () { this.textContent = tr(this.getAttribute("data-t")); });
  r.find("[data-th]").each(function () { this.innerHTML = trHtml(this.getAttribute("data-th")); });
}
