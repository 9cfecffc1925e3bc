// The version text the client's Session message must carry, the console
// reports, every stack-trace line carries and export headers write.
#pragma once

inline constexpr const char* kDVVersion = "7.19";
