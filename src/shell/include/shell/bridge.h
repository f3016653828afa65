#pragma once
// The object each page reaches as "host" over Qt's web channel: command calls
// in, events out. Calls and answers carry JSON as text so that native code
// sees one JSON library.
#include <QObject>
#include <QSet>
#include <QString>

#include "core/burst_limit.h"

namespace vantelo {
class Dispatcher;
}

namespace vantelo::shell {

class Bridge final : public QObject {
  Q_OBJECT
  // A page's one-way call: writing "name\nargs_json" runs the command as
  // invoke does and drops its answer. The web channel answers every method
  // call with a message back to the page; a property write is the one
  // message it carries one way, and the calls a page fires and forgets (the
  // marks on the pointer's road, 60 a second) need no answer. Reads as "".
  Q_PROPERTY(QString post READ post WRITE set_post NOTIFY post_changed)

 public:
  Bridge(const Dispatcher& dispatcher, QObject* parent);

  // Answers {"ok": value} or {"error": text}; never throws.
  Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);
  // The page listens to the event `name` from now on. A page that has named
  // none hears every event; one that has hears only those it named, so that
  // the cursor stream's 60 events a second reach no page that ignores them.
  Q_INVOKABLE void hear(const QString& name);
  bool hears(const QString& name) const { return !chose_ || heard_.contains(name); }

  QString post() const { return {}; }
  // No page hears the outcome, so a failure goes to the log, a few a stretch.
  void set_post(const QString& call);

 Q_SIGNALS:
  void emitted(const QString& name, const QString& payload_json);
  // Never emitted: the channel warns about a writable property without one.
  void post_changed();

 private:
  const Dispatcher& dispatcher_;
  bool chose_ = false;
  QSet<QString> heard_;
  BurstLimit failed_posts_;
};

}  // namespace vantelo::shell
