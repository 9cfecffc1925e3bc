// A phone held upright: the page's 960 pixels across would put the console's
// text at under half its size (about 5 screen pixels on a 390-pixel-wide
// phone). Upright, a touch device gets a page as wide as the screen shows
// text at 0.8 of its size or more (the tab bar, toolbars and grids scroll
// sideways); turned sideways it gets the 960 pixels back. Desktop browsers
// are left alone.

var phoneScaleMinZoom = 0.8;

// The page width for a screen `across` pixels wide, upright or not.
function phonePageWidth(across, upright) {
  if (!upright || !(across > 0)) return 960;
  return Math.min(960, Math.max(320, Math.floor(across / phoneScaleMinZoom)));
}

function phoneScaleApply() {
  var meta = document.getElementById("viewport");
  if (!meta || !window.screen) return;
  // screen sizes keep to the device's orientation in some browsers: the
  // shorter side is the width when upright
  var a = screen.width, b = screen.height;
  var upright = window.matchMedia ? window.matchMedia("(orientation: portrait)").matches : b > a;
  var across = upright ? Math.min(a, b) : Math.max(a, b);
  var want = "width=" + phonePageWidth(across, upright);
  if (meta.getAttribute("content") !== want) meta.setAttribute("content", want);
}

function phoneScaleInstall() {
  phoneScaleApply();
  $(window).on("resize.phonescale orientationchange.phonescale", phoneScaleApply);
}

if (typeof $ !== "undefined" && typeof document !== "undefined" && document.getElementById("AdminConsole") &&
    isTouchDevice()) phoneScaleInstall();
