// Tool tips (at most 350 pixels wide) for elements that carry a hint: the
// caption key in data-tt or a text in data-tip. A pointer that rests shows
// it; on touch screens a touch held 500 ms shows it, and its release then
// does not count as a tap.

var tipEl = null;
var tipTimer = null;
var tipHeld = null;      // the element a held touch showed the hint of
var tipSwallow = null;   // {el, until}: the click the held touch's release makes

function tipText(el) {
  var key = el.getAttribute("data-tt");
  return key ? tr(key) : String(el.getAttribute("data-tip") || "");
}

function tipShow(el) {
  var text = tipText(el);
  if (!text) return;
  if (!tipEl) tipEl = $('<div class="tooltip"></div>').appendTo("#client_shell");
  tipEl.text(text).css({display: "block", left: 0, top: 0});
  var r = el.getBoundingClientRect();
  var host = document.getElementById("client_shell").getBoundingClientRect();
  var w = tipEl[0].offsetWidth;
  var h = tipEl[0].offsetHeight;
  var x = Math.min(Math.max(0, r.left - host.left), host.width - w - 2);
  var y = r.bottom - host.top + 4;
  if (y + h > host.height) y = r.top - host.top - h - 4;
  tipEl.css({left: Math.round(x) + "px", top: Math.round(Math.max(0, y)) + "px"});
}

function tipHide() {
  clearTimeout(tipTimer);
  if (tipEl) tipEl.css("display", "none");
}

function tooltipsInstall() {
  var sel = "[data-tt], [data-tip]";
  $(document).on("mouseenter", "#client_shell " + sel, function () {
    var el = this;
    clearTimeout(tipTimer);
    tipTimer = setTimeout(function () { tipShow(el); }, 500);
  });
  $(document).on("mouseleave", "#client_shell " + sel, tipHide);
  $(document).on("touchstart", "#client_shell " + sel, function () {
    var el = this;
    clearTimeout(tipTimer);
    tipHeld = null;
    tipSwallow = null;   // a new touch: the last release made its click already, if any
    tipTimer = setTimeout(function () { tipShow(el); tipHeld = el; }, 500);
  });
  $(document).on("touchend touchcancel", "#client_shell " + sel, function (e) {
    clearTimeout(tipTimer);
    if (tipHeld === this) {
      // the finger asked for the hint only: its release is no tap
      tipSwallow = {el: this, until: Date.now() + 1000};
      if (e.type === "touchend" && e.cancelable) e.preventDefault();
    }
    tipHeld = null;
    tipTimer = setTimeout(tipHide, 1500);
  });
  // before the element's own listeners hear it
  document.addEventListener("click", function (e) {
    var s = tipSwallow;
    if (!s) return;
    tipSwallow = null;
    if (Date.now() > s.until || !s.el.contains(e.target)) return;
    e.preventDefault();
    e.stopPropagation();
  }, true);
}
