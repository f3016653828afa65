#pragma once
// The object each page reaches as "host" over Qt's web channel: command calls
// in, events out. Calls and answers carry JSON as text so that native code
// sees one JSON library.
#include <QObject>
#include <QSet>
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
  // The page listens to the event `name` from now on. A page that has named
  // none hears every event; one that has hears only those it named, so that
  // the cursor stream's 60 events a second reach no page that ignores them.
  Q_INVOKABLE void hear(const QString& name);
  bool hears(const QString& name) const { return !chose_ || heard_.contains(name); }

 Q_SIGNALS:
  void emitted(const QString& name, const QString& payload_json);

 private:
  const Dispatcher& dispatcher_;
  bool chose_ = false;
  QSet<QString> heard_;
};

}  // namespace vantelo::shell
