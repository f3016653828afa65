#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantelo::relay {

// Browsers name the page that opens a WebSocket in its Origin header; other
// clients send none or whatever they like. So the check only keeps other web
// sites' pages from using the relay through their visitors' browsers.

// The app's own pages, served from vantelo://app. Its engine sends "null" on
// their WebSocket upgrades (the scheme is not a web one); the named origin
// covers engines that send the page's origin as it is.
std::vector<std::string> default_allowed_origins();

// Whether an upgrade whose Origin header is `origin` (nullopt: no header)
// may go on. "*" in `allowed` lets every origin in; a request without the
// header is always let in. Origins compare without regard to ASCII case, as
// their scheme and host do.
bool origin_allowed(const std::vector<std::string>& allowed, std::optional<std::string_view> origin);

}  // namespace vantelo::relay
