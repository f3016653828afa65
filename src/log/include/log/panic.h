#pragma once
#include <source_location>
#include <string>
#include <string_view>

namespace vantelo {

// Sends std::terminate, and with it every uncaught exception, to panic(),
// with the exception's text as the message. Installed first of all at
// start-up. (Qt's fatal messages reach panic() through the shell's message
// handler, installed once the log has started.)
void install_panic_hook();

// "panicked at {file}:{line}:{column}:" and, when there is one, a line feed
// and the message.
std::string panic_details(std::string_view message, const std::source_location& where);

// Ends the process (abort) after logging an unrecoverable internal failure as
// one error record "panic: panicked at {file}:{line}:{column}:\n{message}".
// A panic on another thread meanwhile waits for the first to end the process;
// one on the same thread while the record is written ends it unlogged.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace vantelo
