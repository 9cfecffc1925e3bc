// The desktop libraries under Qt (D-Bus, fontconfig) keep allocations for
// the life of the process that LeakSanitizer reports at exit; they are not
// ours. Included once, by each program's main file, in sanitizer builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif
