// Runs the jq tool on a JSON text, for tests that check that a produced text
// is real JSON as a browser would read it.
#pragma once

#include <string>

// jq -c FILTER over `json`; answers jq's output without the final line break.
// Fails the current test when jq exits with an error (the text is not JSON).
std::string RunJq(const std::string& json, const std::string& filter);
