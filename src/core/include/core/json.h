#pragma once
#include <nlohmann/json.hpp>

namespace vantelo {
using Json = nlohmann::json;
}
