/*
 * Builds the one shared hook table on first call, every slot empty.
 */
#include "server/core/server_hooks.h"

TServerHooks& ServerHooks() {
  static TServerHooks hooks;
  return hooks;
}
