#include "server/players/front/front_deadlines.h"

#include <cstdio>
#include <cstdlib>

namespace {

TFrontDeadlines ReadDeadlines() {
  TFrontDeadlines d;
  const char* env = std::getenv("DV_FRONT_DEADLINES_MS");
  int request = 0, frame = 0, session = 0;
  const int n = env != nullptr ? std::sscanf(env, "%d,%d,%d", &request, &frame, &session) : 0;
  if (n >= 2 && request >= 100 && frame >= 100) {
    d.httpRequestMs = request;
    d.wsFrameMs = frame;
  }
  if (n == 3 && session >= 100) d.wsSessionMs = session;
  return d;
}

}  // namespace

const TFrontDeadlines& FrontDeadlines() {
  static const TFrontDeadlines deadlines = ReadDeadlines();
  return deadlines;
}
