#pragma once
#include <string>

namespace vantelo {

// The shortest decimal text that reads back to the same double, without a
// trailing ".0" for whole numbers: 1440 -> "1440", 0.5 -> "0.5", -0 -> "-0".
// Non-finite values print as "inf", "-inf" and "NaN".
std::string shortest_number_text(double value);

}  // namespace vantelo
