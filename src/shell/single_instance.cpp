#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <cstdlib>
#include <optional>

namespace vantelo::shell {
namespace {

// A request line is short; a peer that sends more, or nothing for this long,
// is not one of ours.
constexpr qsizetype kMaxLine = qsizetype(kInstanceLineMax);
constexpr int kServeMs = 2000;
// The running instance answers from its UI thread, which may be busy
// loading its pages when both start at once.
constexpr int kAnswerMs = 15000;

// Whether the process at the other end of `socket` runs as this user.
bool same_user(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  const auto fd = int(socket.socketDescriptor());
  if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == getuid();
}

// $XDG_RUNTIME_DIR when it is a folder of this user's closed to others.
std::optional<std::filesystem::path> private_runtime_folder() {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (!value || *value != '/') return std::nullopt;
  struct stat info {};
  if (::stat(value, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  if (info.st_uid != getuid() || (info.st_mode & 077) != 0) return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace

QString instance_socket_name(const std::filesystem::path& settings_folder) {
  const QByteArray key = QByteArray::fromStdString(settings_folder.lexically_normal().string());
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
  const QString name = QStringLiteral("vantelo-") + QString::fromLatin1(hash);
  if (auto folder = private_runtime_folder()) return QString::fromStdString((*folder / name.toStdString()).string());
  return name;
}

InstanceServer::InstanceServer(std::unique_ptr<QLocalServer> server) : server_(std::move(server)) {
  QObject::connect(server_.get(), &QLocalServer::newConnection, this, &InstanceServer::accept);
}

void InstanceServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!same_user(*socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A peer that never finishes its line is dropped.
    QTimer::singleShot(kServeMs, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxLine) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kMaxLine + 1);
      const InstanceRequest request = read_instance_request(std::string_view(line.constData(), size_t(line.size())));
      switch (request.kind) {
        case InstanceRequest::Kind::drop: socket->abort(); return;
        case InstanceRequest::Kind::refuse: socket->write(QByteArray::fromStdString(request.answer)); break;
        case InstanceRequest::Kind::act: {
          if (handle_) {
            handle_(request.verb);
          } else if (request.verb != InstanceVerb::raise) {
            // Before the pages exist an action would be lost; a raise is
            // answered anyway, as the window is about to show.
            socket->write(QByteArray::fromStdString(instance_refusal("still starting, try again")));
            break;
          }
          socket->write(QByteArray(kInstanceOk.data(), qsizetype(kInstanceOk.size())));
          break;
        }
      }
      socket->disconnectFromServer();
    });
  }
}

namespace {

using Asked = InstanceAsked;

}  // namespace

InstanceAsked ask_instance(const QString& name, InstanceVerb verb, std::string& error) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kServeMs)) {
    const auto why = socket.error();
    if (why == QLocalSocket::ServerNotFoundError || why == QLocalSocket::ConnectionRefusedError) return Asked::nobody;
    error = "cannot reach the running instance: " + socket.errorString().toStdString();
    return Asked::failed;
  }
  if (!same_user(socket)) {
    error = "the instance socket " + name.toStdString() + " belongs to another user";
    return Asked::failed;
  }
  socket.write(QByteArray::fromStdString(instance_request(verb)));
  socket.waitForBytesWritten(kServeMs);
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() <= kMaxLine) {
    if (!socket.waitForReadyRead(kAnswerMs)) break;
    answer += socket.read(kMaxLine + 1);
  }
  auto refused = instance_answer_error(std::string_view(answer.constData(), size_t(answer.size())));
  if (!refused) return Asked::done;
  error = *refused;
  return Asked::failed;
}

namespace {

// Holds an exclusive lock on a file beside the socket while a start decides
// whether it is the first, so that two starts at once never both find the
// socket dead and remove each other's. The kernel drops the lock of a process
// that dies, however it dies.
class ClaimLock {
 public:
  explicit ClaimLock(const QString& socket_name) {
    const QString path = QDir::isAbsolutePath(socket_name)
                             ? socket_name + QStringLiteral(".lock")
                             : QDir::temp().filePath(socket_name + QStringLiteral(".lock"));
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ClaimLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClaimLock(const ClaimLock&) = delete;
  ClaimLock& operator=(const ClaimLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

InstanceClaim claim_instance(const QString& socket_name) {
  InstanceClaim claim;
  // Without the lock (a folder we may not write in) the claim goes on: it only
  // narrows a race between two starts.
  ClaimLock lock(socket_name);
  // A socket left by a dead instance is removed and the listen tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto server = std::make_unique<QLocalServer>();
    // Not QLocalServer's access options: with them Qt binds elsewhere and
    // renames the socket into place, over the running instance's socket. A
    // plain bind fails on a socket that is there, and the mode is narrowed
    // after; the peer's uid is checked on every connection all the same.
    if (server->listen(socket_name)) {
      ::chmod(QFile::encodeName(server->fullServerName()).constData(), 0600);
      claim.outcome = InstanceClaim::Outcome::first;
      claim.server = std::make_unique<InstanceServer>(std::move(server));
      return claim;
    }
    if (server->serverError() != QAbstractSocket::AddressInUseError) {
      claim.error = "cannot listen on " + socket_name.toStdString() + ": " + server->errorString().toStdString();
      return claim;
    }
    switch (ask_instance(socket_name, InstanceVerb::raise, claim.error)) {
      case Asked::done: claim.outcome = InstanceClaim::Outcome::raised_other; return claim;
      case Asked::failed: claim.outcome = InstanceClaim::Outcome::other_unreachable; return claim;
      case Asked::nobody: QLocalServer::removeServer(socket_name); break;
    }
  }
  claim.error = "cannot take over the instance socket " + socket_name.toStdString();
  return claim;
}

}  // namespace vantelo::shell
