#pragma once
// One running vantelo per user and settings folder. The first start listens on
// a local socket named after its settings folder; a later start finds it
// there, asks it to raise its control window and ends. Separate settings
// folders (separate homes) are separate instances.
//
// The wire is one line each way, versioned so that later requests (arming,
// say) can be added without an old instance misreading them:
//   request  "VANTELO/1 raise\n"
//   answer   "VANTELO/1 ok\n", or "VANTELO/1 refused\n" for a request of
//            another version or verb
// Anything else, or a peer of another user, is dropped unanswered.
#include <QLocalServer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vantelo::shell {

inline constexpr int kInstanceProtocolVersion = 1;

// The socket for `settings_folder`: a full path in $XDG_RUNTIME_DIR when that
// is a folder of this user's that only this user may enter, else a bare name
// in Qt's default folder (the peer's uid is checked either way).
QString instance_socket_name(const std::filesystem::path& settings_folder);

// Serves the running instance's socket for as long as it lives.
class InstanceServer final : public QObject {
 public:
  explicit InstanceServer(std::unique_ptr<QLocalServer> server);
  // What a raise request does; requests that come before this is set are
  // answered without acting, as the window is about to show anyway.
  void on_raise(std::function<void()> raise) { raise_ = std::move(raise); }

 private:
  void accept();

  std::unique_ptr<QLocalServer> server_;
  std::function<void()> raise_;
};

struct InstanceClaim {
  enum class Outcome {
    first,
    raised_other,
    // No socket could be had (an unusable folder, say): this process runs
    // alone, as it would without the check.
    no_socket,
    // Another instance holds the socket but did not raise its window.
    other_unreachable,
  };
  Outcome outcome = Outcome::no_socket;
  // Set when this process is the first.
  std::unique_ptr<InstanceServer> server;
  // Why there is no socket, or why the other did not answer, for people.
  std::string error;
};

// Becomes the running instance for `socket_name`, or asks the one that runs
// to raise its window. A socket left behind by an instance that died is
// removed and taken over. Needs the application object.
InstanceClaim claim_instance(const QString& socket_name);

}  // namespace vantelo::shell
