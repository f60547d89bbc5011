/*
 * Lets widgets tell assistive technology what they are, by means of dynamic properties read when
 * Qt builds a widget's accessible interface. The public setters install roleFactory, store a role
 * on the widget and drop an interface that Qt built too early; the next query then reaches the
 * factory, which picks one of two interface classes from the properties. One class filters the
 * children it lists, the other offers the widget's text through Qt's text interface. No state is
 * held here besides the properties, so counts, children and texts are worked out afresh on each
 * request.
 */
#include "platform/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocumentFragment>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace orvim {

namespace {

constexpr const char* kRoleProperty = "orvimAccessibleRole";
constexpr const char* kTextRoleProperty = "orvimReadOnlyTextRole";
constexpr const char* kHiddenProperty = "orvimAccessibleHidden";

// The children assistive technology sees: those Qt itself shows (no windows,
// menus or focus frames), less the decoration.
QWidgetList visibleChildren(const QWidget* parent) {
  // A child that is merely not shown stays in the list, because visibility is not tested. The
  // order is that of parent->children(), and child indexes refer to positions in this filtered
  // list.
  QWidgetList children;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow() || qobject_cast<QMenu*>(child) != nullptr ||
        qobject_cast<QFocusFrame*>(child) != nullptr || isHiddenFromAccessibility(child)) {
      continue;
    }
    children.append(child);
  }
  return children;
}

class RoleAccessible : public QAccessibleWidget {
public:
  RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  int childCount() const override { return static_cast<int>(visibleChildren(widget()).size()); }

  QAccessibleInterface* child(int index) const override {
    // Uses the same filtered list as childCount and indexOfChild, so the three agree on an index
    // as long as the children and their marks stay the same.
    const QWidgetList children = visibleChildren(widget());
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    // An object that is no widget casts to null, which the list never holds, so the answer is -1,
    // as for a filtered-out child.
    return static_cast<int>(visibleChildren(widget()).indexOf(qobject_cast<QWidget*>(child->object())));
  }
};

class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  ReadOnlyTextAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast to the second base has to happen before the pointer becomes void*, since that base
    // lies at a different address within the object.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    QString value = QAccessibleWidget::text(t);
    // A name set on the widget wins; the shown text only fills in for a missing one. The value is
    // the shown text in either case.
    if (t == QAccessible::Name && value.isEmpty()) value = content();
    if (t == QAccessible::Value) value = content();
    return value;
  }

  // Selection: a line edit's own; labels have none.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    const QLineEdit* edit = lineEdit();
    if (selectionIndex != 0 || edit == nullptr || !edit->hasSelectedText()) return;
    *startOffset = edit->selectionStart();
    *endOffset = edit->selectionEnd();
  }
  int selectionCount() const override {
    const QLineEdit* edit = lineEdit();
    return edit != nullptr && edit->hasSelectedText() ? 1 : 0;
  }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int) override {
    if (QLineEdit* edit = lineEdit()) edit->deselect();
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    QLineEdit* edit = lineEdit();
    if (selectionIndex != 0 || edit == nullptr) return;
    // QLineEdit takes a start and a length, not an end: offsets 2 and 5 become start 2, length 3.
    edit->setSelection(startOffset, endOffset - startOffset);
  }
  int cursorPosition() const override {
    const QLineEdit* edit = lineEdit();
    return edit != nullptr ? edit->cursorPosition() : 0;
  }
  void setCursorPosition(int position) override {
    if (QLineEdit* edit = lineEdit()) edit->setCursorPosition(position);
  }

  QString text(int startOffset, int endOffset) const override {
    const QString all = content();
    startOffset = qBound(0, startOffset, static_cast<int>(all.size()));
    // A negative end means the end of the text. Otherwise the end is held between the clamped
    // start and the size, so the length cannot go negative: for "Hello", (3, 99) gives "lo" and
    // (4, 2) gives an empty text.
    endOffset = endOffset < 0 ? static_cast<int>(all.size()) : qBound(startOffset, endOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(content().size()); }
  // Character geometry is not offered: the texts are short and read whole.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

private:
  // A rich-text label is read as the words it shows, not as its markup.
  QString content() const {
    const QString text = widget()->property("text").toString();
    const auto* label = qobject_cast<const QLabel*>(widget());
    // With AutoText, "<b>Stop</b>" is read as "Stop"; a label set to plain text shows the tags, so
    // they are read too.
    if (label != nullptr && (label->textFormat() == Qt::RichText ||
                             (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))) {
      return QTextDocumentFragment::fromHtml(text).toPlainText();
    }
    return text;
  }
  // Null for a label, which is why the cursor and selection methods test it and then do nothing or
  // answer 0.
  QLineEdit* lineEdit() const { return qobject_cast<QLineEdit*>(widget()); }
};

// Qt calls this for objects of every kind, so null hands the object on to the other factories. The
// text role is looked up first and wins when both properties are set. Qt keeps and later deletes
// the interface returned.
QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  const QVariant textRole = object->property(kTextRoleProperty);
  if (textRole.isValid()) return new ReadOnlyTextAccessible(widget, static_cast<QAccessible::Role>(textRole.toInt()));
  const QVariant role = object->property(kRoleProperty);
  if (role.isValid()) return new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
  return nullptr;
}

void installFactory() {
  // The initialiser of a function-local static runs once, so both setters can call this each time.
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
}

bool isOurs(QAccessibleInterface* face) {
  return dynamic_cast<RoleAccessible*>(face) != nullptr || dynamic_cast<ReadOnlyTextAccessible*>(face) != nullptr;
}

}  // namespace

void dropStaleAccessibleInterface(QObject* object, bool (*isCurrent)(QAccessibleInterface*)) {
  // Qt makes (and keeps) a widget's interface as soon as the widget reports
  // its first change (a name, a read-only state), often in its constructor,
  // before the widget could say what it is.
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
  // Deleting also removes the interface from Qt's cache, so the next query asks the factories
  // again; pointers to the old one become invalid.
  if (face != nullptr && !isCurrent(face)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  installFactory();
  widget->setProperty(kRoleProperty, static_cast<int>(role));
  // The property is already set here, so if no interface exists yet, the query inside builds one
  // of the classes above and isOurs keeps it.
  dropStaleAccessibleInterface(widget, isOurs);
}

void hideFromAccessibility(QWidget* widget) { widget->setProperty(kHiddenProperty, true); }

// A widget never marked has no such property; the invalid QVariant converts to false.
bool isHiddenFromAccessibility(const QWidget* widget) { return widget->property(kHiddenProperty).toBool(); }

void makeAccessibleReadOnlyText(QWidget* widget, QAccessible::Role role) {
  installFactory();
  widget->setProperty(kTextRoleProperty, static_cast<int>(role));
  dropStaleAccessibleInterface(widget, isOurs);
}

// To be called after the new text is set, with the text from before. The change is announced as
// the whole old text replaced from offset 0; widgets without a text role and unchanged texts send
// nothing.
void notifyTextChanged(QWidget* widget, const QString& oldText) {
  if (!widget->property(kTextRoleProperty).isValid()) return;
  const QString newText = widget->property("text").toString();
  if (newText == oldText) return;
  QAccessibleTextUpdateEvent event(widget, 0, oldText, newText);
  QAccessible::updateAccessibility(&event);
}

}  // namespace orvim
