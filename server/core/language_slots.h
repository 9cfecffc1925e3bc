// Which language slots are in use, from the settings Language1 .. Language5.
//
// Slot 0 (the built-in texts) is offered to players only while no custom
// language is on; a slot N in 1..5 is usable while its setting is on. The
// answers follow the settings as they stand at each call; safe from any
// thread.
#pragma once

// How many of Language1 .. Language5 are on (0..5): the number of custom
// languages the client is told about.
int LanguageCount();
// Index 1..5: that slot's setting. Index 0: true only while none is on.
// Any other index: false. Callers fall back to slot 0 for an unusable slot.
bool LanguageEnabled(int Index);
// 1 when Language1 is on, else 0: the slot of a session, table or
// tournament that names none.
int DefaultLanguage();
