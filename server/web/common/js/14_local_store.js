// Local storage that never throws: a test write and removal of probeKey
// decides whether the browser offers it; unavailable storage is reported once
// (onUnavailable) and then remembers nothing.
function makeLocalStore(probeKey, onUnavailable) {
  var store = null, reported = false;
  function open() {
    if (store) return store;
    try {
      var s = window.localStorage;
      s.setItem(probeKey, "1");
      s.removeItem(probeKey);
      store = s;
    } catch (e) {
      if (!reported) { reported = true; if (onUnavailable) onUnavailable(e); }
    }
    return store;
  }
  return {
    available: function () { return open() !== null; },
    get: function (key) { var s = open(); try { return s ? s.getItem(key) : null; } catch (e) { return null; } },
    set: function (key, value) { var s = open(); try { if (s) s.setItem(key, String(value)); } catch (e) { /* full or denied */ } },
    remove: function (key) { var s = open(); try { if (s) s.removeItem(key); } catch (e) { /* denied */ } }
  };
}
