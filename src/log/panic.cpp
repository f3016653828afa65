#include "log/panic.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>

#include "log/log.h"

namespace vantelo {
namespace {

std::atomic<bool> process_panicking{false};
thread_local bool thread_panicking = false;

std::string message_of_current_exception() {
  std::exception_ptr current = std::current_exception();
  if (!current) return "std::terminate called without an active exception";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "uncaught exception of unknown type";
  }
}

[[noreturn]] void on_terminate() { panic(message_of_current_exception()); }

}  // namespace

std::string panic_details(std::string_view message, const std::source_location& where) {
  std::string details = "panicked at ";
  details += where.file_name();
  details += ':';
  details += std::to_string(where.line());
  details += ':';
  details += std::to_string(where.column());
  details += ':';
  if (!message.empty()) {
    details += '\n';
    details += message;
  }
  return details;
}

void install_panic_hook() { std::set_terminate(on_terminate); }

void panic(std::string_view message, std::source_location where) {
  // A failure while logging the panic comes back here on the same thread and
  // must not log again. Another thread panicking at the same time waits for
  // the first record to be written: the first panic ends the process.
  if (!thread_panicking) {
    thread_panicking = true;
    if (process_panicking.exchange(true)) {
      for (;;) ::pause();
    }
    try {
      logging::error("panic: " + panic_details(message, where));
    } catch (...) {
      // Out of memory while reporting: the process ends all the same.
    }
  }
  std::abort();
}

}  // namespace vantelo
