#include "server/core/version.h"
