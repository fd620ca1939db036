// The gestures on Qt 6 Widgets: mouse events sent to the widget under the mouse, keys through
// QTest, and the list as its view shows it.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <optional>

#include "gestures.h"
#include "gui_test.h"
#include "model_checker_qt.h"
#include "platform/qt_backend.h"

namespace gestures {

namespace {

QWidget* WidgetOf(const Control& control) { return control.impl()->widget; }
QListView* ListOf(const ListBox& list) { return static_cast<QListView*>(WidgetOf(list)); }
QModelIndex RowOf(const ListBox& list, int row) { return ListOf(list)->model()->index(row, 0); }

// The widget that takes the mouse for the control: a list's rows area (its viewport).
QWidget* MouseWidgetOf(const Control& control) {
  QWidget* widget = WidgetOf(control);
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
  return widget;
}

QPoint ToQt(Point at) { return {at.x, at.y}; }

// A mouse event of the left button at `at` of `widget`, sent as the window system sends it.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &event);
}

}  // namespace

void Click(const Control& control, Point at) {
  QTest::mouseClick(MouseWidgetOf(control), Qt::LeftButton, {}, ToQt(at));
}

// Both sequences a double click comes in from the window system: Qt 6's (the second press,
// then the double click) and the older one (the double click standing for the second press).
// (QTest::mouseDClick sends a widget the double click alone, which no user's double click is.)
int DoubleClickWays() { return 2; }

void DoubleClick(const Control& control, Point at, int way) {
  using Sequence = std::vector<QEvent::Type>;
  const Sequence ways[] = {
      {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
       QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease},
      {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
       QEvent::MouseButtonRelease},
  };
  QWidget* widget = MouseWidgetOf(control);
  for (const QEvent::Type type : ways[way]) SendMouse(widget, type, ToQt(at));
}

void MouseMove(const Control& control, Point at, const MouseState& held) {
  Qt::KeyboardModifiers keys;
  if (held.shift) keys |= Qt::ShiftModifier;
  if (held.alt) keys |= Qt::AltModifier;
  if (held.ctrl) keys |= Qt::ControlModifier;
  Qt::MouseButtons buttons;
  if (held.left) buttons |= Qt::LeftButton;
  if (held.right) buttons |= Qt::RightButton;
  if (held.middle) buttons |= Qt::MiddleButton;
  if (buttons == Qt::NoButton && keys == Qt::NoModifier) {
    // A plain movement as the window system sends it.
    QTest::mouseMove(MouseWidgetOf(control), ToQt(at));
    return;
  }
  QWidget* widget = MouseWidgetOf(control);
  const QPointF point = ToQt(at);
  QMouseEvent event(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, buttons,
                    keys);
  QCoreApplication::sendEvent(widget, &event);
}

void Press(const Control& control, Key key) {
  QWidget* widget = WidgetOf(control);
  switch (key) {
    case Key::Down:
      QTest::keyClick(widget, Qt::Key_Down);
      break;
    case Key::Space:
      QTest::keyClick(widget, Qt::Key_Space);
      break;
    case Key::Return:
      QTest::keyClick(widget, Qt::Key_Return);
      break;
    case Key::KeypadEnter:
      QTest::keyClick(widget, Qt::Key_Enter);
      break;
  }
}

void Type(const Control& control, const std::string& text) {
  QTest::keyClicks(WidgetOf(control), QString::fromStdString(text));
}

Point RowPoint(const ListBox& list, int row) {
  const QPoint at = ListOf(list)->visualRect(RowOf(list, row)).center();
  return {at.x(), at.y()};
}

// The box of the row, where the style draws it.
Point CheckPoint(const CheckListBox& list, int row) {
  QListView* w = ListOf(list);
  QStyleOptionViewItem option;
  option.initFrom(w->viewport());
  option.rect = w->visualRect(RowOf(list, row));
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = RowOf(list, row).data().toString();
  const QPoint at =
      w->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, w).center();
  return {at.x(), at.y()};
}

Point BelowTheRows(const ListBox& list) { return {20, ListOf(list)->viewport()->height() - 3}; }

int ShownSelection(const ListBox& list) {
  const QModelIndexList selected = ListOf(list)->selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.first().row();
}

std::vector<bool> ShownChecks(const CheckListBox& list) {
  std::vector<bool> checks;
  const QAbstractItemModel* model = ListOf(list)->model();
  for (int i = 0; i < model->rowCount(); ++i) {
    checks.push_back(model->index(i, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked);
  }
  return checks;
}

bool ShownEnabled(const Control& control) { return WidgetOf(control)->isEnabled(); }

// The same rows, the same selection, and the view's cursor on the selected row (on none when
// nothing is selected, so that a key press starts from the top).
void ExpectShown(const ListBox& list) {
  std::vector<std::string> rows;
  const QAbstractItemModel* model = ListOf(list)->model();
  for (int i = 0; i < model->rowCount(); ++i) {
    rows.push_back(model->index(i, 0).data().toString().toStdString());
  }
  EXPECT_EQ(rows, list.Items());
  EXPECT_EQ(ShownSelection(list), list.ItemIndex());
  EXPECT_EQ(ListOf(list)->currentIndex().row(), list.ItemIndex());
}

// Qt's own checks of the item model the view reads.
struct ShownListCheck::Watch {
  explicit Watch(QAbstractItemModel* model) : checker(model) {}
  ModelChecker checker;
};

ShownListCheck::ShownListCheck(const ListBox& list)
    : watch_(std::make_unique<Watch>(ListOf(list)->model())) {}
ShownListCheck::~ShownListCheck() = default;
std::vector<std::string> ShownListCheck::Problems() const { return watch_->checker.Problems(); }

// The top-level widgets there were before the test.
struct ContractTest::Windows {
  QWidgetList before;
};

void ContractTest::SetUp() {
  App().ProcessEvents();
  windows_ = std::make_shared<Windows>(Windows{QApplication::topLevelWidgets()});
}

void ContractTest::TearDown() {
  App().ProcessEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible()) << "a window is still open: " << w->windowTitle().toStdString()
                                 << " (" << w->metaObject()->className() << ")";
    EXPECT_TRUE(windows_->before.contains(w))
        << "a top-level widget is left: " << w->metaObject()->className();
  }
  App().ResetTermination();
}

}  // namespace gestures
