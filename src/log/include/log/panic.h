#pragma once
#include <source_location>
#include <string>
#include <string_view>

namespace vantelo {

// Routes uncaught exceptions, std::terminate and Qt fatal messages to one
// error record "panic: panicked at {file}:{line}:{column}:\n{message}".
// Installed first of all at start-up.
void install_panic_hook();

// "panicked at {file}:{line}:{column}:" and, when there is one, a line feed
// and the message.
std::string panic_details(std::string_view message, const std::source_location& where);

// Ends the process after logging an unrecoverable internal failure.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace vantelo
