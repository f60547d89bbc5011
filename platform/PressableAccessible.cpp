#include "platform/PressableAccessible.h"

#include "platform/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace orvim {

namespace {

constexpr const char* kPressableProperty = "orvimPressable";
constexpr const char* kCheckedProperty = "orvimChecked";

class PressableAccessible : public QAccessibleWidget {
public:
  explicit PressableAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

  // A label without a name of its own is called by its text, which changes
  // with what it does ("Stop Voice Recognition", "Start Voice Recognition").
  QString text(QAccessible::Text t) const override {
    QString value = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && value.isEmpty()) value = widget()->property("text").toString();
    return value;
  }

  // A toggle is a check box to assistive technology, which then reads its
  // checked state ("check box, checked"); a push button's would go unsaid.
  QAccessible::Role role() const override {
    return widget()->property(kCheckedProperty).isValid() ? QAccessible::CheckBox : QAccessible::Button;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    const QVariant checked = widget()->property(kCheckedProperty);
    if (checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
    }
    return s;
  }

  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }

  void doAction(const QString& actionName) override {
    if (actionName == pressAction()) {
      // Found by name at run time, so press must stay a slot or be otherwise invokable; renaming
      // it still compiles but ends the action.
      QMetaObject::invokeMethod(widget(), "press");
      return;
    }
    QAccessibleWidget::doAction(actionName);
  }

  QStringList keyBindingsForAction(const QString& actionName) const override {
    if (actionName == pressAction() && widget()->focusPolicy() != Qt::NoFocus) return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
  }
};

QAccessibleInterface* pressableFactory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType() || !object->property(kPressableProperty).toBool()) return nullptr;
  return new PressableAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void makeAccessiblePressable(QObject* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(pressableFactory);
    return true;
  }();
  (void)installed;
  widget->setProperty(kPressableProperty, true);
  dropStaleAccessibleInterface(
      widget, [](QAccessibleInterface* face) { return dynamic_cast<PressableAccessible*>(face) != nullptr; });
}

void setAccessibleChecked(QObject* widget, bool checked) {
  const QVariant before = widget->property(kCheckedProperty);
  if (before.isValid() && before.toBool() == checked) return;
  widget->setProperty(kCheckedProperty, checked);
  QAccessible::State changed;
  changed.checked = true;
  changed.checkable = !before.isValid();
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

}  // namespace orvim
