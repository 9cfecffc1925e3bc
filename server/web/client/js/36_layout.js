// Page layout and window placement arithmetic: the edge panels around the
// client area, new-window offsets, cascade and tile. The placement functions
// are pure; pageLayout() applies the panels to the page.

var winDefaultW = 706;
var winDefaultH = 573;
var winMargin = 5;

// Offsets of new windows step by 35 pixels from (10, 10) and wrap back to 10
// when a default-size window would pass the client area minus the margin.
function nextOffset(prev, areaW, areaH) {
  var x = prev ? prev.x + 35 : 10;
  var y = prev ? prev.y + 35 : 10;
  if (x + winDefaultW > areaW - winMargin) x = 10;
  if (y + winDefaultH > areaH - winMargin) y = 10;
  return {x: x, y: y};
}

function cascadePositions(n, areaW, areaH) {
  var out = [];
  var at = null;
  for (var i = 0; i < n; i++) {
    at = nextOffset(at, areaW, areaH);
    out.push({x: at.x, y: at.y, w: winDefaultW, h: winDefaultH});
  }
  return out;
}

// For n windows try 1..n columns; the layout with the largest window wins.
function tileLayout(n, availW, availH) {
  var best = null;
  for (var cols = 1; cols <= n; cols++) {
    var rows = Math.ceil(n / cols);
    var w = availW / cols;
    var h = (w - 6) * 510 / 700 + 58;
    if (h > availH / rows) {
      h = availH / rows;
      w = (h - 58) * 700 / 510 + 6;
    }
    if (!best || w > best.w) best = {cols: cols, rows: rows, w: w, h: h};
  }
  return best;
}

function tilePositions(n, areaW, areaH) {
  if (n <= 0) return [];
  var start = 40;
  var L = tileLayout(n, areaW - start - winMargin, areaH - start - winMargin);
  var out = [];
  for (var i = 0; i < n; i++) {
    var c = i % L.cols;
    var r = Math.floor(i / L.cols);
    out.push({x: Math.floor(start + c * L.w), y: Math.floor(start + r * L.h), w: Math.floor(L.w), h: Math.floor(L.h)});
  }
  return out;
}

// Which edge panels stay: the top one goes first when the height without it
// is below minHeight, then the bottom one; the left, then the right one by
// the width.
function edgePanelsShown(winW, winH, sizes, minW, minH) {
  var show = {top: sizes.top > 0, bottom: sizes.bottom > 0, left: sizes.left > 0, right: sizes.right > 0};
  var h = winH;
  if (show.top && h - sizes.top < minH) show.top = false;
  if (show.top) h -= sizes.top;
  if (show.bottom && h - sizes.bottom < minH) show.bottom = false;
  var w = winW;
  if (show.left && w - sizes.left < minW) show.left = false;
  if (show.left) w -= sizes.left;
  if (show.right && w - sizes.right < minW) show.right = false;
  return show;
}

function panelSize(id, dim) {
  var el = document.getElementById(id);
  if (!el) return 0;
  var v = parseInt(window.getComputedStyle(el)[dim], 10);
  return isFinite(v) ? v : 0;
}

var edgeSizes = null;

function pageLayout() {
  if (!edgeSizes) {
    edgeSizes = {top: panelSize("top_div", "height"), bottom: panelSize("bottom_div", "height"),
                 left: panelSize("left_div", "width"), right: panelSize("right_div", "width")};
  }
  var W = window.innerWidth;
  var H = window.innerHeight;
  var show = shell.mobile ? {top: false, bottom: false, left: false, right: false}
                          : edgePanelsShown(W, H, edgeSizes, +params.minWidth || 0, +params.minHeight || 0);
  var T = show.top ? edgeSizes.top : 0;
  var B = show.bottom ? edgeSizes.bottom : 0;
  var L = show.left ? edgeSizes.left : 0;
  var R = show.right ? edgeSizes.right : 0;
  $("#top_div").css({display: show.top ? "block" : "none"});
  $("#bottom_div").css({display: show.bottom ? "block" : "none"});
  $("#left_div").css({display: show.left ? "block" : "none", top: T + "px", bottom: B + "px"});
  $("#right_div").css({display: show.right ? "block" : "none", top: T + "px", bottom: B + "px"});
  $("#client_div").css({top: T + "px", bottom: B + "px", left: L + "px", right: R + "px"});
  return {top: T, bottom: B, left: L, right: R};
}
