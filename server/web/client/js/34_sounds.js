// Sounds: beep, bet, card, check, login and pot, fetched as MP3 where the
// browser's Web Audio interface exists or it plays MPEG audio, OGG otherwise.
// Card sounds play on five channels so that dealt cards overlap. A sound plays
// only when loaded and switched on, at the volume SoundVolume.

var soundNames = ["beep", "bet", "card", "check", "login", "pot"];
var sounds = {};
var soundPlayed = [];   // names played, newest last (read by the tests)

function soundExtension() {
  var a = document.createElement("audio");
  var mp3 = !!(window.AudioContext || window.webkitAudioContext) ||
            !!(a.canPlayType && a.canPlayType("audio/mpeg") !== "");
  return mp3 ? "mp3" : "ogg";
}

function soundUrl(name, ext, crc) {
  return "Sound?Name=" + name + "." + ext + "&Crc=" + encodeURIComponent(crc === undefined ? "" : crc);
}

function soundsBuild(crc) {
  var ext = soundExtension();
  soundNames.forEach(function (name) {
    var channels = name === "card" ? 5 : 1;
    var s = {channels: [], next: 0, loaded: false};
    for (var i = 0; i < channels; i++) {
      var a = new Audio();
      a.preload = "auto";
      a.addEventListener("canplaythrough", function () { s.loaded = true; });
      a.src = soundUrl(name, ext, crc);
      s.channels.push(a);
    }
    sounds[name] = s;
  });
}

function soundVolume() {
  var v = parseFloat(pget("SoundVolume"));
  return isFinite(v) ? Math.max(0, Math.min(1, v)) : 1;
}

// volume: optional override (the silent unlocking beep uses 0).
function soundPlay(name, volume) {
  var s = sounds[name];
  if (!s) return false;
  if (volume === undefined && !pon(name + "Sound")) return false;
  if (volume === undefined && !s.loaded) return false;
  var a = s.channels[s.next];
  s.next = (s.next + 1) % s.channels.length;
  try {
    a.volume = volume === undefined ? soundVolume() : volume;
    a.currentTime = 0;
    var p = a.play();
    if (p && p.catch) p.catch(function () { /* refused before a user gesture */ });
  } catch (e) { return false; }
  if (volume === undefined) soundPlayed.push(name);
  return true;
}
