// The lists on Qt 6 Widgets: the model the view reads the ListBox's rows through, and the view
// that hands the user's clicks and keys to the list.
#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>
#include <QStyledItemDelegate>

#include <memory>

#include "platform/backend.h"
#include "platform/qt_backend.h"
namespace platform {

namespace {

// ListBox and CheckListBox

class RowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (height > 0) size.setHeight(height);
    return size;
  }
  // The style draws a row's check box in the list's own colours, which on a black list hides
  // it; the box is drawn again in light colours over the same place, as a check list shows it.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // The style's focus frame is dark: on the black lists the row with the keyboard focus gets
    // one in the lists' own yellow.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
      painter->save();
      painter->setPen(QPen(QColor(255, 255, 0), 1, Qt::DotLine));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
    QStyleOptionViewItem box = option;
    initStyleOption(&box, index);
    if (!box.features.testFlag(QStyleOptionViewItem::HasCheckIndicator)) return;
    const QWidget* widget = box.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, widget);
    box.state &= ~QStyle::State_HasFocus;
    box.state |= box.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button}) {
      box.palette.setColor(role, Qt::white);
    }
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
      box.palette.setColor(role, Qt::black);
    }
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
  }
  int height = 0;
};

class ListModel;

struct ListImpl : Control::Impl {
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
  bool FillsBackground() const override { return false; }
  QListView* View() const { return static_cast<QListView*>(widget.data()); }
  const ListBox* List() const { return static_cast<const ListBox*>(owner); }

  bool checkable = false;
  // Both belong to the view and go with it.
  QPointer<ListModel> model;
  QPointer<RowDelegate> delegate;
};

// Shows `index` (-1 for none) as the view's selection and current row, and scrolls to it.
void ShowSelection(QListView& view, int index) {
  QItemSelectionModel* selection = view.selectionModel();
  if (index < 0) {
    if (selection->hasSelection() || selection->currentIndex().isValid()) selection->clear();
    return;
  }
  const QModelIndex row = view.model()->index(index, 0);
  if (selection->currentIndex() != row || !selection->isSelected(row)) {
    selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
  }
  view.scrollTo(row);
}

// The rows as the view reads them: straight from the ListBox's own texts and check marks, with
// nothing copied per item.
//
// The list has changed already when it tells the model, so while the model announces a change
// it still shows the rows as they were: the count it announced last, and the rows before the
// change at their old places.
class ListModel : public QAbstractListModel {
 public:
  ListModel(QListView* view, const ListImpl* impl) : QAbstractListModel(view), impl_(impl) {}

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }

  QVariant data(const QModelIndex& index, int role) const override {
    const ListBox* list = impl_->List();
    const int item = Item(list, index);
    if (item < 0) return {};
    if (role == Qt::DisplayRole) return ToQt(list->Item(item));
    if (role == Qt::CheckStateRole && impl_->checkable) {
      const bool checked = static_cast<const CheckListBox*>(list)->Checked(item);
      return static_cast<int>(checked ? Qt::Checked : Qt::Unchecked);
    }
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (impl_->checkable && index.isValid()) flags |= Qt::ItemIsUserCheckable;
    return flags;
  }

  // The view calls this when the user toggles a box.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::CheckStateRole || !impl_->checkable) return false;
    auto* list = static_cast<CheckListBox*>(impl_->owner);
    const int item = Item(list, index);
    if (item < 0) return false;
    list->CheckChangedByUser(item, value.toInt() == Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
  }

  // Called after the list changed: each change is announced to the view as it comes.
  void Inserted(int row) {
    inserted_ = row;
    beginInsertRows(QModelIndex(), row, row);
    inserted_ = -1;
    ++rows_;
    endInsertRows();
  }
  void Removed(int row) {
    removed_ = row;
    beginRemoveRows(QModelIndex(), row, row);
    removed_ = -1;
    --rows_;
    endRemoveRows();
  }
  void Reloaded() {
    const ListBox* list = impl_->List();
    beginResetModel();
    rows_ = list != nullptr ? list->Count() : 0;
    endResetModel();
  }
  void CheckChanged(int row) {
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
  }

 private:
  // The list's index of the item shown at `index`; -1 for none (also while the control is being
  // destroyed, and for the row being removed).
  int Item(const ListBox* list, const QModelIndex& index) const {
    if (list == nullptr || !index.isValid() || index.row() >= rows_) return -1;
    int item = index.row();
    if (inserted_ >= 0 && item >= inserted_) ++item;
    if (removed_ >= 0 && item >= removed_) item = item == removed_ ? -1 : item - 1;
    return item < list->Count() ? item : -1;
  }

  const ListImpl* impl_;
  int rows_ = 0;
  // The row being announced as inserted or removed, -1 when none is.
  int inserted_ = -1;
  int removed_ = -1;
};

// The selection a handler reads is always the one the list shows. Every change the user makes
// to it runs the click handler, once: at once from the keyboard, at the release from the mouse
// (a press, or a drag, moves the highlight before the button comes up, over a row or not). A
// left click on a row runs it too, as a click on a list does. Other buttons select nothing.
class ListWidget : public QListView {
 public:
  ListWidget(QWidget* parent, ListImpl* impl) : QListView(parent), impl_(impl) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    impl_->model = new ListModel(this, impl_);
    setModel(impl_->model);
    impl_->delegate = new RowDelegate(this);
    setItemDelegate(impl_->delegate);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { changed_by_user_ = changed_by_user_ || in_user_event_; });
    // The rows' area is filled in its paint, not by Qt before it (see
    // Control::Impl::PaintsBackground).
    viewport()->setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget* rows = viewport();
    QPainter(rows).fillRect(event->rect(), rows->palette().brush(rows->backgroundRole()));
    QListView::paintEvent(event);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Below the last row there is nothing to select: the selection stays as it is.
    if (event->button() != Qt::LeftButton || !indexAt(event->position().toPoint()).isValid()) {
      setFocus(Qt::MouseFocusReason);
      event->accept();
      return;
    }
    FromUser([&] { QListView::mousePressEvent(event); });
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      event->accept();
      return;
    }
    FromUser([&] { QListView::mouseDoubleClickEvent(event); });
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    FromUser([&] { QListView::mouseMoveEvent(event); });
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      event->accept();
      return;
    }
    FromUser([&] { QListView::mouseReleaseEvent(event); });
    const bool on_row = indexAt(event->position().toPoint()).isValid();
    if (on_row || changed_by_user_) UserSelected();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
      event->accept();
      const QModelIndex current = currentIndex();
      const QRect row = current.isValid() ? visualRect(current) : QRect();
      AskForContextMenu(-1, row.bottomLeft());
      return;
    }
    FromUser([&] { QListView::keyPressEvent(event); });
    if (changed_by_user_) UserSelected();
  }
  // The rows' context menu from the mouse. The keyboard's requests are taken in keyPressEvent:
  // the X11 platform also makes one of the menu key, which would open the menu twice.
  void contextMenuEvent(QContextMenuEvent* event) override {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse) return;
    const QModelIndex row = indexAt(event->pos());
    if (!row.isValid()) return;
    setFocus(Qt::MouseFocusReason);
    AskForContextMenu(row.row(), event->pos());
  }

 private:
  template <class Body>
  void FromUser(Body body) {
    in_user_event_ = true;
    body();
    in_user_event_ = false;
  }

  void UserSelected() {
    changed_by_user_ = false;
    if (impl_->owner == nullptr) return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    auto* list = static_cast<ListBox*>(impl_->owner);
    list->SelectionChangedByUser(selected.isEmpty() ? -1 : selected.first().row());
    list->Click();
  }

  // `at` in the rows' area.
  void AskForContextMenu(int row, const QPoint& at) {
    if (impl_->owner == nullptr) return;
    const QPoint in_list = viewport()->mapTo(this, at);
    static_cast<ListBox*>(impl_->owner)->ContextMenu(row, Point{in_list.x(), in_list.y()});
  }

  ListImpl* impl_;
  bool in_user_event_ = false;
  // The user changed the selection and the handler has not run for it yet.
  bool changed_by_user_ = false;
};

}  // namespace

// ListBox

Control::Impl* NewListImpl(Control& parent, bool checkable) {
  auto impl = std::make_unique<ListImpl>();
  impl->checkable = checkable;
  impl->widget = new ListWidget(ContainerOf(parent), impl.get());
  return impl.release();
}

void ListBox::SetItemHeight(int pixels) {
  auto* impl = static_cast<ListImpl*>(this->impl());
  QListView* view = impl->View();
  RowDelegate* delegate = impl->delegate;
  if (view == nullptr || delegate == nullptr) return;
  delegate->height = pixels;
  view->doItemsLayout();
}

void ListBox::SetBorder(bool border) {
  if (QListView* view = static_cast<ListImpl*>(impl())->View()) {
    view->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
  }
}

namespace {
ListModel* ModelOf(const Control& list) {
  return static_cast<const ListImpl*>(list.impl())->model.data();
}
}  // namespace

void ListBox::ItemInserted(int index) {
  ListModel* model = ModelOf(*this);
  if (model == nullptr) return;
  model->Inserted(index);
  ShowItemIndex();
}

void ListBox::ItemRemoved(int index) {
  ListModel* model = ModelOf(*this);
  if (model == nullptr) return;
  model->Removed(index);
  ShowItemIndex();
}

// The view takes an emptied list as it takes a refilled one: whole.
void ListBox::Cleared() { ListBox::ItemsAdded(); }

void ListBox::ItemsAdded() {
  ListModel* model = ModelOf(*this);
  if (model == nullptr) return;
  model->Reloaded();
  ShowItemIndex();
}

void ListBox::ShowItemIndex() {
  auto* impl = static_cast<ListImpl*>(this->impl());
  QListView* view = impl->View();
  ListModel* model = impl->model.data();
  if (view == nullptr || model == nullptr) return;
  ShowSelection(*view, item_index_);
}

// CheckListBox

void CheckListBox::ShowChecked(int index) {
  if (ListModel* model = ModelOf(*this)) model->CheckChanged(index);
}

}  // namespace platform
