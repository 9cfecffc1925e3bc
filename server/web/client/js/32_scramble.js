// The remembered password's scramble (shared with the admin console): the
// client's key starts at 19782 and writes upper-case digits.
var clientScramble = makeScrambler(19782, false);

function passwordScramble(text) { return clientScramble.scramble(text); }

// Returns "" for text that is not a scrambled password.
function passwordUnscramble(hex) { return clientScramble.unscramble(hex); }
