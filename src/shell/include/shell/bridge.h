#pragma once
// The object each page reaches as "host" over Qt's web channel: command calls
// in, events out. Calls and answers carry JSON as text so that native code
// sees one JSON library.
#include <QObject>
#include <QString>

namespace vantelo {
class Dispatcher;
}

namespace vantelo::shell {

class Bridge final : public QObject {
  Q_OBJECT
 public:
  Bridge(const Dispatcher& dispatcher, QObject* parent);

  // Answers {"ok": value} or {"error": text}; never throws.
  Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);

 Q_SIGNALS:
  void emitted(const QString& name, const QString& payload_json);

 private:
  const Dispatcher& dispatcher_;
};

}  // namespace vantelo::shell
