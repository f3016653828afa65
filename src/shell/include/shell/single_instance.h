#pragma once
// One running vantelo per user and settings folder. The first start listens on
// a local socket named after its settings folder; a later start finds it
// there, asks it to raise its control window and ends. Separate settings
// folders (separate homes) are separate instances.
//
// The same socket carries `vantelo --arm`, `--pulse` and `--escape` to the
// running instance. The wire is core/instance_protocol.h; a peer of another
// user is dropped unanswered.
#include <QLocalServer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/instance_protocol.h"
#include "core/result.h"

namespace vantelo::shell {

inline constexpr int kInstanceProtocolVersion = 1;

// The folder that only this user may enter: $XDG_RUNTIME_DIR when it is one,
// else {temporary folder}/vantelo-{uid} (core/private_folder.h), made when
// missing. The error says why that folder was refused.
Result<std::filesystem::path> private_runtime_folder();

// The socket for `settings_folder`, in the private runtime folder.
Result<QString> instance_socket_path(const std::filesystem::path& settings_folder);

// Serves the running instance's socket for as long as it lives.
class InstanceServer final : public QObject {
 public:
  explicit InstanceServer(std::unique_ptr<QLocalServer> server);
  // What each request does, on the UI thread. Before this is set a raise is
  // answered without acting, as the window is about to show anyway, and the
  // other requests are refused.
  void on_request(std::function<void(InstanceVerb)> handle) { handle_ = std::move(handle); }

 private:
  void accept();

  std::unique_ptr<QLocalServer> server_;
  std::function<void(InstanceVerb)> handle_;
};

enum class InstanceAsked {
  done,
  // No process listens on the socket (nothing there, or a socket left by a
  // dead instance).
  nobody,
  // It is there but refused, did not answer, or runs as another user.
  failed,
};

// Sends `verb` to the instance listening on `socket_path` and waits for its
// answer; `error` says why when it failed. Needs an application object.
InstanceAsked ask_instance(const QString& socket_path, InstanceVerb verb, std::string& error);

struct InstanceClaim {
  enum class Outcome {
    first,
    raised_other,
    // No socket could be had (an unusable folder, say): this process runs
    // alone, as it would without the check.
    no_socket,
    // Another instance holds the socket but did not raise its window.
    other_unreachable,
    // Another start held the lock beside the socket for the whole time limit.
    busy,
  };
  Outcome outcome = Outcome::no_socket;
  // Set when this process is the first.
  std::unique_ptr<InstanceServer> server;
  // Why there is no socket, or why the other did not answer, for people.
  std::string error;
};

// Becomes the running instance for `socket_path`, or asks the one that runs
// to raise its window. A socket left behind by an instance that died is
// removed and taken over. Needs the application object.
InstanceClaim claim_instance(const QString& socket_path);

}  // namespace vantelo::shell
