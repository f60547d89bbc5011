#pragma once
// The accessibility events the program sends, caught headless. Qt sends
// none unless assistive technology listens (a screen reader on the desktop's
// accessibility bus); here the platform's accessibility is switched on by
// hand and every event goes to this log instead of to a bus. Uses Qt's
// platform interface (Qt6::GuiPrivate), as Qt's own accessibility tests do.

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace orvim::test {

class AccessibilityEvents {
public:
  AccessibilityEvents() {
    events().clear();
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      events().emplace_back(event->object(), event->type());
    });
  }
  ~AccessibilityEvents() {
    QAccessible::installUpdateHandler(nullptr);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
  }
  AccessibilityEvents(const AccessibilityEvents&) = delete;
  AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

  static int count(const QObject* object, QAccessible::Event type) {
    return static_cast<int>(std::count_if(events().begin(), events().end(), [&](const auto& e) {
      return e.first == object && e.second == type;
    }));
  }
  static void clear() { events().clear(); }

private:
  static std::vector<std::pair<const QObject*, QAccessible::Event>>& events() {
    static std::vector<std::pair<const QObject*, QAccessible::Event>> all;
    return all;
  }
};

}  // namespace orvim::test
