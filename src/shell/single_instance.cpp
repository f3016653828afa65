#include "shell/single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "core/private_folder.h"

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

}  // namespace

Result<std::filesystem::path> private_runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Qt's temporary folder: $TMPDIR, else /tmp.
  return rendezvous_folder(runtime ? runtime : "", QFile::encodeName(QDir::tempPath()).toStdString(), getuid());
}

Result<QString> instance_socket_path(const std::filesystem::path& settings_folder) {
  const QByteArray key = QByteArray::fromStdString(settings_folder.lexically_normal().string());
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
  auto folder = private_runtime_folder();
  if (!folder) return Error{folder.error()};
  return QString::fromStdString((folder.value() / ("vantelo-" + hash.toStdString())).string());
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

// A start waits this long for another start to decide; each holds the lock
// only for a listen or a connect, never while waiting for an answer.
constexpr std::chrono::milliseconds kClaimLockLimit{5000};

// Connects `socket` to the instance at `name`: done when it is connected to
// a process of this user's, nobody when no process listens there.
Asked connect_instance(QLocalSocket& socket, const QString& name, std::string& error) {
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
  return Asked::done;
}

// Sends `verb` on a connected socket and waits for the answer.
Asked converse(QLocalSocket& socket, InstanceVerb verb, std::string& error) {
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

}  // namespace

InstanceAsked ask_instance(const QString& name, InstanceVerb verb, std::string& error) {
  QLocalSocket socket;
  const Asked connected = connect_instance(socket, name, error);
  return connected == Asked::done ? converse(socket, verb, error) : connected;
}

InstanceClaim claim_instance(const QString& socket_path) {
  InstanceClaim claim;
  // The lock keeps two starts at once from both finding the socket dead and
  // removing each other's. In a private folder only this user's processes
  // can hold it, so one that holds it past the limit is a start of ours that
  // hangs: this one ends rather than wait for ever or run beside it.
  const QString lock_path = socket_path + QStringLiteral(".lock");
  FileLock lock = FileLock::take(QFile::encodeName(lock_path).toStdString(), kClaimLockLimit);
  if (lock.outcome() == FileLock::Outcome::busy) {
    claim.outcome = InstanceClaim::Outcome::busy;
    claim.error = lock.error();
    return claim;
  }
  // A lock file that cannot be opened only leaves that race open: the claim
  // goes on. A socket left by a dead instance is removed and the listen tried
  // again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto server = std::make_unique<QLocalServer>();
    // Not QLocalServer's access options: with them Qt binds elsewhere and
    // renames the socket into place, over the running instance's socket. A
    // plain bind fails on a socket that is there, and the mode is narrowed
    // after; the peer's uid is checked on every connection all the same.
    if (server->listen(socket_path)) {
      ::chmod(QFile::encodeName(server->fullServerName()).constData(), 0600);
      claim.outcome = InstanceClaim::Outcome::first;
      claim.server = std::make_unique<InstanceServer>(std::move(server));
      return claim;
    }
    if (server->serverError() != QAbstractSocket::AddressInUseError) {
      claim.error = "cannot listen on " + socket_path.toStdString() + ": " + server->errorString().toStdString();
      return claim;
    }
    QLocalSocket socket;
    switch (connect_instance(socket, socket_path, claim.error)) {
      case Asked::done:
        // The running instance is found; other starts need not wait for its answer.
        lock.release();
        claim.outcome = converse(socket, InstanceVerb::raise, claim.error) == Asked::done
                            ? InstanceClaim::Outcome::raised_other
                            : InstanceClaim::Outcome::other_unreachable;
        return claim;
      case Asked::failed: claim.outcome = InstanceClaim::Outcome::other_unreachable; return claim;
      case Asked::nobody: QLocalServer::removeServer(socket_path); break;
    }
  }
  claim.error = "cannot take over the instance socket " + socket_path.toStdString();
  return claim;
}

}  // namespace vantelo::shell
