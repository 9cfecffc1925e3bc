// Plain number texts (percentages and the like), written with "." whatever
// the machine's locale. Pure; any thread.
#pragma once

#include <string>

// Value rounded to Decimals places (ties to even on the exact binary value)
// with exactly that many decimals and at least one digit before the point:
// FloatToFixedText(1, 0.5) is "0.5", FloatToFixedText(0, 2.5) is "2".
// REQUIRES: 0 <= Decimals <= 100 (values outside are clamped).
std::string FloatToFixedText(int Decimals, double Value);
