#include "server/players/front/front_deadlines.h"

#include <cstdio>
#include <cstdlib>

namespace {

TFrontDeadlines ReadDeadlines() {
  TFrontDeadlines d;
  const char* env = std::getenv("DV_FRONT_DEADLINES_MS");
  int request = 0, frame = 0;
  if (env != nullptr && std::sscanf(env, "%d,%d", &request, &frame) == 2 && request >= 100 && frame >= 100) {
    d.httpRequestMs = request;
    d.wsFrameMs = frame;
  }
  return d;
}

}  // namespace

const TFrontDeadlines& FrontDeadlines() {
  static const TFrontDeadlines deadlines = ReadDeadlines();
  return deadlines;
}
