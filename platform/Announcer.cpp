/*
 * Collects messages in m_pending and delivers them as one batch: say stores a message and arms a
 * zero-delay timer, and flush, run by that timer, joins the batch into m_message and raises the
 * accessibility events. AnnouncerAccessible hands that same m_message out as the widget's name, so
 * it has to be set before the events go out. The constructor registers the factory through which
 * Qt obtains that interface.
 */
#include "platform/Announcer.h"

#include "platform/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QTimer>

#include <algorithm>

namespace orvim {

namespace {

class AnnouncerAccessible : public QAccessibleWidget {
public:
  explicit AnnouncerAccessible(Announcer* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<const Announcer*>(widget())->message();
    return QAccessibleWidget::text(t);
  }
};

// Returning null leaves the object to Qt's other factories.
QAccessibleInterface* announcerFactory(const QString&, QObject* object) {
  if (auto* announcer = qobject_cast<Announcer*>(object)) return new AnnouncerAccessible(announcer);
  return nullptr;
}

// "8" and "Result: five plus three equals" read as two sentences.
QString joined(const QStringList& parts) {
  QString all;
  for (const QString& part : parts) {
    if (!all.isEmpty()) {
      const QChar last = all.back();
      // Parts "8" and "9" become "8. 9", while "Ready." and "9" become "Ready. 9" with no second
      // stop.
      if (last != u'.' && last != u'!' && last != u'?' && last != u':') all += u'.';
      all += u' ';
    }
    all += part;
  }
  return all;
}

}  // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
  // A static initializer runs once per process, so further announcers don't install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(announcerFactory);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("announcer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(0, 0, 1, 1);
  dropStaleAccessibleInterface(
      this, [](QAccessibleInterface* face) { return dynamic_cast<AnnouncerAccessible*>(face) != nullptr; });
}

void Announcer::say(const QString& message, Politeness politeness, const QString& channel) {
  if (message.isEmpty()) return;
  if (!channel.isEmpty()) {
    std::erase_if(m_pending, [&](const Pending& p) { return p.channel == channel; });
  }
  const bool known = std::any_of(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
    return p.message == message && p.politeness == politeness;
  });
  if (!known) m_pending.push_back({message, politeness, channel});
  // One timer serves the whole batch; later calls only change m_pending.
  if (m_flushPending) return;
  m_flushPending = true;
  QTimer::singleShot(0, this, &Announcer::flush);
}

void Announcer::flush() {
  m_flushPending = false;
  QStringList all;
  for (Politeness politeness : {Politeness::Assertive, Politeness::Polite}) {
    for (const Pending& p : m_pending) {
      if (p.politeness == politeness) all << p.message;
    }
  }
  // Emptied before the signal below, so a slot of announced that calls say starts a new batch
  // instead of losing its message.
  m_pending.clear();
  if (all.isEmpty()) return;
  m_message = joined(all);
  // The screen reader reads a notification when it is shown: the name
  // changes, then the notification shows again.
  QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&nameChanged);
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
  emit announced(m_message);
}

}  // namespace orvim
