#include "log/log_service.h"

#include <fcntl.h>
#include <spdlog/logger.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "log/log.h"
#include "log/sinks.h"

namespace vantelo::logging {
namespace {

// One logger per target, all sharing the destinations. Starting the service
// swaps the destinations and drops the loggers, which are made again on use.
struct LogState {
  std::mutex mutex;
  std::shared_ptr<StdoutSink> stdout_sink = std::make_shared<StdoutSink>();
  std::vector<spdlog::sink_ptr> sinks{stdout_sink};
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

LogState& state() {
  // Never destroyed: threads may still log while static objects go away at exit.
  static LogState* const instance = new LogState();
  return *instance;
}

std::shared_ptr<spdlog::logger> logger_for(std::string_view target) {
  LogState& log = state();
  std::lock_guard<std::mutex> lock(log.mutex);
  if (auto found = log.loggers.find(target); found != log.loggers.end()) return found->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target), log.sinks.begin(), log.sinks.end());
  logger->set_level(spdlog::level::info);
  log.loggers.emplace(std::string(target), logger);
  return logger;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::error: return spdlog::level::err;
    case Level::warn: return spdlog::level::warn;
    case Level::info: return spdlog::level::info;
    case Level::debug: return spdlog::level::debug;
    case Level::trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// With standard output closed, the next file opened would become descriptor 1
// and receive every stdout line; park /dev/null there instead. A reader that
// went away must cost the stdout line only, not the process (SIGPIPE).
void make_stdout_safe() {
  std::signal(SIGPIPE, SIG_IGN);
  if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  int null_fd = ::open("/dev/null", O_WRONLY);
  if (null_fd > STDOUT_FILENO) {
    ::dup2(null_fd, STDOUT_FILENO);
    ::close(null_fd);
  }
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
  if (level > Level::info) return;
  // The (source_loc, level, string_view) overload: the message is never read
  // as a format string, so braces in it are written as they are.
  logger_for(target)->log(spdlog::source_loc{}, to_spdlog(level),
                          spdlog::string_view_t(message.data(), message.size()));
}

Status start_log_service(const std::filesystem::path& folder) {
  make_stdout_safe();
  if (auto made = make_folders(folder); !made)
    return error_with_context("cannot create " + folder.string(), made.error());
  const std::filesystem::path file = folder / "vantelo.log";
  auto file_sink = std::make_shared<FileSink>(file);
  if (auto opened = file_sink->open_at_startup(); !opened)
    return error_with_context("cannot open " + file.string(), opened.error());

  LogState& log = state();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.sinks = {log.stdout_sink, file_sink};
  log.loggers.clear();
  return Status::success();
}

}  // namespace vantelo::logging
