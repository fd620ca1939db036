// The controls on Qt 6 Widgets.
#include <QAbstractListModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShowEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "assets/assets.h"
#include "platform/backend.h"
#include "platform/qt_backend.h"

namespace platform {

QString ToQt(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// The window's own look

namespace {

// The light colours the window's artwork was drawn for (those of Qt's own light palette),
// whatever the desktop's palette or theme: a dark one would turn the captions on the gold plates
// white, hide the light edges of the frames and darken the buttons.
QPalette MakeWindowPalette() {
  struct Role {
    QPalette::ColorRole role;
    QRgb active;  // and inactive
    QRgb disabled;
  };
  static constexpr Role kRoles[] = {
      {QPalette::WindowText, 0xff000000, 0xffbebebe},
      {QPalette::Button, 0xffefefef, 0xffefefef},
      {QPalette::Light, 0xffffffff, 0xffffffff},
      {QPalette::Midlight, 0xffcacaca, 0xffcacaca},
      {QPalette::Dark, 0xff9f9f9f, 0xffbebebe},
      {QPalette::Mid, 0xffb8b8b8, 0xffb8b8b8},
      {QPalette::Text, 0xff000000, 0xffbebebe},
      {QPalette::BrightText, 0xffffffff, 0xffffffff},
      {QPalette::ButtonText, 0xff000000, 0xffbebebe},
      {QPalette::Base, 0xffffffff, 0xffefefef},
      {QPalette::Window, 0xffefefef, 0xffefefef},
      {QPalette::Shadow, 0xff767676, 0xffb1b1b1},
      {QPalette::Highlight, 0xff308cc6, 0xff919191},
      {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
      {QPalette::Link, 0xff0000ff, 0xff0000ff},
      {QPalette::LinkVisited, 0xffff00ff, 0xffff00ff},
      {QPalette::AlternateBase, 0xfff7f7f7, 0xfff7f7f7},
      {QPalette::ToolTipBase, 0xffffffdc, 0xffffffdc},
      {QPalette::ToolTipText, 0xff000000, 0xff000000},
      {QPalette::PlaceholderText, 0x80000000, 0x80000000},
  };
  QPalette palette;
  for (const Role& r : kRoles) {
    palette.setColor(QPalette::Active, r.role, QColor::fromRgba(r.active));
    palette.setColor(QPalette::Inactive, r.role, QColor::fromRgba(r.active));
    palette.setColor(QPalette::Disabled, r.role, QColor::fromRgba(r.disabled));
  }
  return palette;
}

}  // namespace

const QPalette& WindowPalette() {
  static const QPalette palette = MakeWindowPalette();
  return palette;
}

QStyle* WindowStyle() {
  // Made once for the application, and gone with it.
  static QPointer<QStyle> style;
  if (style.isNull()) {
    style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (style) style->setParent(qApp);
  }
  return style.data();
}

void UseWindowStyle(QWidget& widget) {
  QStyle* const style = WindowStyle();
  if (style == nullptr) return;
  // A widget's style reaches none of its children: each one is given it (a list's scroll bars).
  widget.setStyle(style);
  for (QWidget* child : widget.findChildren<QWidget*>()) child->setStyle(style);
}

QColor ToQColor(Color color) {
  switch (color.kind) {
    case Color::Kind::ButtonFace:
      return WindowPalette().color(QPalette::Active, QPalette::Window);
    case Color::Kind::WindowText:
      return WindowPalette().color(QPalette::Active, QPalette::WindowText);
    case Color::Kind::Rgb:
      break;
  }
  return QColor(color.r, color.g, color.b);
}

void RegisterFontSubstitutes() {
  for (const std::string& family : ProgramFontFamilies()) {
    const QString name = ToQt(family);
    if (!QFont::substitutes(name).isEmpty()) continue;
    QStringList stand_ins;
    for (const std::string& stand_in : FontStandIns(family)) stand_ins << ToQt(stand_in);
    QFont::insertSubstitutions(name, stand_ins);
  }
}

namespace {

// Whether this machine has a font family of this name (in any case).
bool HasFamily(const QString& family) {
  static const QSet<QString> families = [] {
    QSet<QString> names;
    for (const QString& name : QFontDatabase::families()) {
      // A family that more than one foundry makes is listed as "Family [Foundry]".
      const qsizetype foundry = name.indexOf(QStringLiteral(" ["));
      names.insert((foundry < 0 ? name : name.left(foundry)).toCaseFolded());
    }
    return names;
  }();
  return families.contains(family.toCaseFolded());
}

// The family a font of this name is drawn in: the family itself where the machine has it, else
// the first of its registered substitutes that it has. Qt comes to the same family on its own,
// but only after asking the system for fallbacks, which is slow; this is worked out once a name.
QString FamilyOnThisMachine(const std::string& family) {
  static std::unordered_map<std::string, QString> found;
  const auto [it, added] = found.try_emplace(family);
  if (added) {
    const QString name = ToQt(family);
    it->second = name;
    if (!HasFamily(name)) {
      for (const QString& substitute : QFont::substitutes(name)) {
        if (HasFamily(substitute)) {
          it->second = substitute;
          break;
        }
      }
    }
  }
  return it->second;
}

// The name of the picture at twice the size: "plate.bgra" is "plate@2x.png".
std::string SharpName(std::string_view asset_name) {
  return std::string(asset_name.substr(0, asset_name.rfind('.'))).append("@2x.png");
}

QImage Decode(std::string_view bytes) {
  QImage image =
      QImage::fromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The format the painter draws fastest: premultiplied where there is transparency.
  image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                          : QImage::Format_RGB32);
  return image;
}

QFont ToQFont(const Font& font) {
  QFont qfont;
  qfont.setFamily(FamilyOnThisMachine(font.family));
  qfont.setPixelSize(std::max(1, font.pixel_height));
  qfont.setBold(font.bold);
  return qfont;
}

// The embedded picture with this asset name; a null image when there is no such asset or it is
// no image. A ".bgra" picture is drawn straight from the pixels the build made, with nothing to
// decode or copy: their layout is Qt's premultiplied 32-bit one on a little-endian machine, the
// format the painter draws fastest. A PNG picture (NAME@2x.png, with two device pixels to each
// of the window's pixels) is decoded when it is first asked for, once for the whole process.
// Every control showing the same asset shares one image.
static_assert(std::endian::native == std::endian::little, "the artwork's pixels are little-endian");
QImage Artwork(const std::string& asset_name) {
  if (const std::optional<assets::Picture> picture = assets::FindPicture(asset_name)) {
    return QImage(picture->pixels, picture->width, picture->height, picture->width * 4,
                  picture->opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  }
  static std::unordered_map<std::string, QImage> decoded;
  const auto [it, added] = decoded.try_emplace(asset_name);
  if (added) {
    const std::string_view bytes = assets::Find(asset_name);
    if (!bytes.empty()) {
      it->second = Decode(bytes);
      it->second.setDevicePixelRatio(asset_name.find("@2x.") != std::string::npos ? 2 : 1);
    }
  }
  return it->second;
}

// The widget behind a control, as the parent of a new widget.
QWidget* ContainerOf(Control& parent) { return parent.impl()->Container(); }

int ShiftState(const QMouseEvent& event) {
  const Qt::KeyboardModifiers keys = event.modifiers();
  const Qt::MouseButtons buttons = event.buttons();
  return platform::ShiftState(
      MouseState{(keys & Qt::ShiftModifier) != 0, (keys & Qt::AltModifier) != 0,
                 (keys & Qt::ControlModifier) != 0, (buttons & Qt::LeftButton) != 0,
                 (buttons & Qt::RightButton) != 0, (buttons & Qt::MiddleButton) != 0});
}

// Qt delivers the release to the widget the press was on.
bool IsClick(const QWidget& widget, const QMouseEvent& event) {
  const QPoint at = event.position().toPoint();
  return platform::IsClick(event.button() == Qt::LeftButton, at.x(), at.y(), widget.width(),
                           widget.height());
}

void ClickOwner(const Control::Impl* impl) {
  if (impl->owner != nullptr) impl->owner->Click();
}

// Fills the widget with its background colour where the control's colour fills it, as Qt would
// before the paint (see Control::Impl::PaintsBackground).
void PaintBackground(QWidget& widget, const Control::Impl& impl) {
  if (!impl.fills_background) return;
  QPainter(&widget).fillRect(widget.rect(), widget.palette().brush(widget.backgroundRole()));
}

// The clicks of a picture or label, as the program's original platform counts them: a double
// click is one click (its first), for the second press comes as a double click, and its
// release clicks nothing. (Qt hands a double click to the press handler by default, and its
// release would click a second time.)
class Clicks {
 public:
  void Press(QMouseEvent& event) {
    second_press_ = false;
    event.accept();
  }
  void DoublePress(QMouseEvent& event) {
    second_press_ = event.button() == Qt::LeftButton;
    event.accept();
  }
  // Whether the release is a click.
  bool Release(const QWidget& widget, const QMouseEvent& event) {
    const bool second = second_press_ && event.button() == Qt::LeftButton;
    if (second) second_press_ = false;
    return !second && IsClick(widget, event);
  }

 private:
  bool second_press_ = false;
};

// Picture

class PictureWidget : public QWidget {
 public:
  PictureWidget(QWidget* parent, const Control::Impl* impl) : QWidget(parent), impl_(impl) {}

  void Load(const std::string& asset_name) {
    name_ = asset_name;
    image_ = Artwork(asset_name);
    disabled_ = Artwork(VariantName(asset_name, "_disabled"));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A disabled picture is drawn dimmed over what is behind it: as its own disabled version
    // where it has one, else see-through as a whole.
    const bool dimmed = !isEnabled();
    const bool has_dimmed_version = dimmed && !disabled_.isNull();
    QImage image = has_dimmed_version ? disabled_ : image_;
    if (image.isNull()) return;
    // On a screen with more device pixels than the window's, the picture drawn at twice the
    // size, which is sharp there where the plain one would be scaled up and soft. Asked for
    // only then, so that other screens never decode it.
    if (devicePixelRatioF() > 1) {
      const std::string name = has_dimmed_version ? VariantName(name_, "_disabled") : name_;
      const QImage sharp = Artwork(SharpName(name));
      if (!sharp.isNull()) image = sharp;
    }
    QPainter painter(this);
    if (dimmed && !has_dimmed_version) painter.setOpacity(0.4);
    if (image.deviceIndependentSize() == QSizeF(size())) {
      painter.drawImage(0, 0, image);
    } else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(rect(), image);
    }
    // The keyboard focus, plain to see on the artwork.
    if ((button_ || link_) && hasFocus()) {
      painter.setOpacity(1.0);
      painter.setPen(QPen(QColor(20, 20, 20), 1, Qt::DotLine));
      painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
  }
  void mousePressEvent(QMouseEvent* event) override { clicks_.Press(*event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { clicks_.DoublePress(*event); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (clicks_.Release(*this, *event)) ClickOwner(impl_);
  }

 public:
  // A plate: a button to the keyboard and to assistive technology.
  void MakeButton() {
    button_ = true;
    setFocusPolicy(Qt::TabFocus);
  }
  bool IsButton() const { return button_; }
  // A link: Tab reaches it, Enter follows it.
  void MakeLink() {
    link_ = true;
    setFocusPolicy(Qt::TabFocus);
  }
  bool IsLink() const { return link_; }
  void Press() { ClickOwner(impl_); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((button_ && (enter || key == Qt::Key_Space)) || (link_ && enter)) {
      Press();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    update();
    QWidget::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    update();
    QWidget::focusOutEvent(event);
  }

 private:
  const Control::Impl* impl_;
  Clicks clicks_;
  bool button_ = false;
  bool link_ = false;
  std::string name_;
  QImage image_;
  QImage disabled_;
};

// A plate or a link as assistive technology sees it: a button named by its caption, or a link,
// that can be pressed.
class PictureAccessible : public QAccessibleWidget {
 public:
  PictureAccessible(PictureWidget* picture, QAccessible::Role role)
      : QAccessibleWidget(picture, role) {}
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && widget()->isEnabled()) {
      static_cast<PictureWidget*>(widget())->Press();
    }
  }
};

// A widget with this property set is a caption that names another control: a screen reader
// reads it as that control's name only, so it is left out of its parent's children.
constexpr const char* kNotReadAlone = "tandrivelNotReadAlone";

// The window and its panels as assistive technology sees them: a frame and panes, whose children
// are their controls without the captions that name them.
class ContainerAccessible : public QAccessibleWidget {
 public:
  ContainerAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
  int childCount() const override { return static_cast<int>(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> children = Children();
    if (index < 0 || index >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> Children() const {
    QList<QWidget*> children;
    for (QObject* object : widget()->children()) {
      auto* w = qobject_cast<QWidget*>(object);
      if (w != nullptr && !w->isWindow() && !w->property(kNotReadAlone).toBool())
        children.append(w);
    }
    return children;
  }
};

class FormWidget;
class PanelWidget;

QAccessibleInterface* ControlAccessibleFactory(const QString& /*class_name*/, QObject* object);

// Installed for every application: Qt forgets its factories when the application goes. A
// factory installed already is not added again.
void InstallAccessibleFactory() { QAccessible::installFactory(&ControlAccessibleFactory); }

// Label

struct LabelImpl : Control::Impl {
  bool FillsBackground() const override {
    return owner == nullptr || !static_cast<const Label*>(owner)->Transparent();
  }
  bool PaintsBackground() const override { return true; }
};

class LabelWidget : public QLabel {
 public:
  LabelWidget(QWidget* parent, const Control::Impl* impl) : QLabel(parent), impl_(impl) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { clicks_.Press(*event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { clicks_.DoublePress(*event); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (clicks_.Release(*this, *event)) ClickOwner(impl_);
  }
  // A caption a little wider than its box in the font that stands in for a missing one is drawn
  // narrowed to fit, rather than cut off at the box's edge.
  void paintEvent(QPaintEvent* event) override {
    PaintBackground(*this, *impl_);
    const QRect box = contentsRect();
    const int needed = fontMetrics().horizontalAdvance(text());
    if (needed < box.width() || box.width() <= 1) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    // One column stays clear, so that nothing of the last letter touches the edge.
    const qreal scale = static_cast<qreal>(box.width() - 1) / needed;
    painter.translate(box.left(), box.top());
    painter.scale(scale, 1.0);
    style()->drawItemText(&painter, QRect(0, 0, needed, box.height()),
                          static_cast<int>(alignment().toInt()), palette(), isEnabled(), text(),
                          foregroundRole());
  }

 private:
  const Control::Impl* impl_;
  Clicks clicks_;
};

// LabelledEdit

struct EditImpl : Control::Impl {
  ~EditImpl() override { delete label.data(); }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
  bool FillsBackground() const override { return false; }
  void Relayout() override;

  QPointer<QLabel> label;
  LabelledEdit::LabelPosition position = LabelledEdit::LabelPosition::Above;
  int spacing = 3;
};

void EditImpl::Relayout() {
  QWidget* const edit = widget;
  QLabel* const caption = label;
  if (edit == nullptr || caption == nullptr) return;
  // The caption follows the field: shown and enabled with it, sized to its text.
  caption->setVisible(!edit->isHidden());
  caption->setEnabled(!edit->testAttribute(Qt::WA_ForceDisabled));
  caption->adjustSize();
  const QRect field = edit->geometry();
  const QSize size = caption->size();
  if (position == LabelledEdit::LabelPosition::Above) {
    caption->move(field.left(), field.top() - spacing - size.height());
  } else {
    caption->move(field.left() - spacing - size.width(),
                  field.top() + (field.height() - size.height()) / 2);
  }
}

class CaptionLabel : public QLabel {
 public:
  CaptionLabel(QWidget* parent, EditImpl* impl) : QLabel(parent), impl_(impl) {
    setTextFormat(Qt::PlainText);
  }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    // The inherited font may change after the caption was placed.
    if (event->type() == QEvent::FontChange) impl_->Relayout();
  }

 private:
  EditImpl* impl_;
};

class EditWidget : public QLineEdit {
 public:
  EditWidget(QWidget* parent, const Control::Impl* impl) : QLineEdit(parent), impl_(impl) {
    setMouseTracking(true);
  }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override {
    QLineEdit::mouseMoveEvent(event);
    if (impl_->owner == nullptr) return;
    const QPoint at = event->position().toPoint();
    static_cast<LabelledEdit*>(impl_->owner)->MouseMove(ShiftState(*event), at.x(), at.y());
  }

 private:
  const Control::Impl* impl_;
};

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
// change at their old places. While the view is not on the screen (a window being built), the
// changes are not announced one by one: the model goes stale and the view takes the whole list
// at once when it is shown, when the backend next uses it, or when the event loop comes round.
class ListModel : public QAbstractListModel {
 public:
  ListModel(QListView* view, const ListImpl* impl)
      : QAbstractListModel(view), view_(view), impl_(impl) {}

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

  // Called after the list changed. Each returns whether the view is up to date.
  bool Inserted(int row) {
    if (Defer()) return false;
    inserted_ = row;
    beginInsertRows(QModelIndex(), row, row);
    inserted_ = -1;
    ++rows_;
    endInsertRows();
    return true;
  }
  bool Removed(int row) {
    if (Defer()) return false;
    removed_ = row;
    beginRemoveRows(QModelIndex(), row, row);
    removed_ = -1;
    --rows_;
    endRemoveRows();
    return true;
  }
  bool Cleared() {
    if (Defer()) return false;
    beginResetModel();
    rows_ = 0;
    endResetModel();
    return true;
  }
  bool Reloaded() {
    if (Defer()) return false;
    const ListBox* list = impl_->List();
    beginResetModel();
    rows_ = list != nullptr ? list->Count() : 0;
    endResetModel();
    return true;
  }
  void CheckChanged(int row) {
    if (stale_) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
  }

  // Brings a stale view up to date: the whole list at once, and its selection.
  void Sync() {
    if (!stale_) return;
    stale_ = false;
    const ListBox* list = impl_->List();
    beginResetModel();
    rows_ = list != nullptr ? list->Count() : 0;
    endResetModel();
    if (list != nullptr) ShowSelection(*view_, list->ItemIndex());
  }

 private:
  // Whether to leave the change to a later Sync: when the model is stale already, or the view
  // is not on the screen.
  bool Defer() {
    if (!stale_ && view_->isVisible()) return false;
    if (!stale_) {
      stale_ = true;
      QMetaObject::invokeMethod(this, &ListModel::Sync, Qt::QueuedConnection);
    }
    return true;
  }

  // The list's index of the item shown at `index`; -1 for none (also while the control is being
  // destroyed, and for the row being removed).
  int Item(const ListBox* list, const QModelIndex& index) const {
    if (list == nullptr || !index.isValid() || index.row() >= rows_) return -1;
    int item = index.row();
    if (inserted_ >= 0 && item >= inserted_) ++item;
    if (removed_ >= 0 && item >= removed_) item = item == removed_ ? -1 : item - 1;
    return item < list->Count() ? item : -1;
  }

  QListView* view_;
  const ListImpl* impl_;
  int rows_ = 0;
  bool stale_ = false;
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
  void showEvent(QShowEvent* event) override {
    if (ListModel* model = impl_->model) model->Sync();
    QListView::showEvent(event);
  }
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

// Bevel

struct BevelImpl : Control::Impl {
  bool FillsBackground() const override { return false; }
  Bevel::Shape shape = Bevel::Shape::Box;
  Bevel::Style style = Bevel::Style::Lowered;
};

// A 1-pixel edge around `area`: `top_left` along the top and left, `bottom_right` along the
// bottom and right. Drawn as filled pixels, not as lines: a line is centred on the edge of its
// pixel, and at a screen scale such as 1.5 half of it falls outside the widget or under a
// control beside it (the mod list), where a filled pixel covers the device pixels of its place.
void DrawBevelEdge(QPainter& painter, const QRect& area, const QColor& top_left,
                   const QColor& bottom_right) {
  const int x = area.left(), y = area.top(), w = area.width(), h = area.height();
  painter.fillRect(QRect(x, y, w, 1), top_left);
  painter.fillRect(QRect(x, y, 1, h), top_left);
  painter.fillRect(QRect(x + 1, y + h - 1, w - 1, 1), bottom_right);
  painter.fillRect(QRect(x + w - 1, y + 1, 1, h - 1), bottom_right);
}

class BevelWidget : public QWidget {
 public:
  BevelWidget(QWidget* parent, const BevelImpl* impl) : QWidget(parent), impl_(impl) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QPalette& pal = palette();
    QColor dark = pal.color(QPalette::Dark);
    QColor light = pal.color(QPalette::Light);
    if (impl_->style == Bevel::Style::Raised) std::swap(dark, light);
    const int w = width(), h = height();
    switch (impl_->shape) {
      case Bevel::Shape::Box:
        DrawBevelEdge(painter, rect(), dark, light);
        break;
      case Bevel::Shape::Frame:
        // A dark rectangle with a light one a pixel to the right and below.
        for (const auto& [color, offset] : {std::pair{dark, 0}, std::pair{light, 1}}) {
          painter.fillRect(QRect(offset, offset, w - 1, 1), color);
          painter.fillRect(QRect(offset, h - 2 + offset, w - 1, 1), color);
          painter.fillRect(QRect(offset, offset, 1, h - 1), color);
          painter.fillRect(QRect(w - 2 + offset, offset, 1, h - 1), color);
        }
        break;
      case Bevel::Shape::BottomLine:
        painter.fillRect(QRect(0, h - 2, w, 1), dark);
        painter.fillRect(QRect(0, h - 1, w, 1), light);
        break;
    }
  }

 private:
  const BevelImpl* impl_;
};

// Panel

struct PanelImpl : Control::Impl {
  bool PaintsBackground() const override { return true; }
  bool lowered = true;
};

// A 1-pixel bevel around a filled area: lowered has its shadow at the top and left.
class PanelWidget : public QWidget {
 public:
  PanelWidget(QWidget* parent, const PanelImpl* impl) : QWidget(parent), impl_(impl) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    PaintBackground(*this, *impl_);
    QPainter painter(this);
    QColor shadow = WindowPalette().color(QPalette::Dark);
    QColor highlight = WindowPalette().color(QPalette::Light);
    if (!impl_->lowered) std::swap(shadow, highlight);
    DrawBevelEdge(painter, rect(), shadow, highlight);
  }

 private:
  const PanelImpl* impl_;
};

// Form

struct FormImpl : Control::Impl {
  bool fixed = false;
};

class FormWidget : public QWidget {
 public:
  explicit FormWidget(const Control::Impl* impl)
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), impl_(impl) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (impl_->owner == nullptr || static_cast<Form*>(impl_->owner)->HandleCloseRequest()) {
      event->accept();
    } else {
      event->ignore();
    }
  }

 private:
  const Control::Impl* impl_;
};

QAccessibleInterface* ControlAccessibleFactory(const QString& /*class_name*/, QObject* object) {
  if (auto* picture = dynamic_cast<PictureWidget*>(object)) {
    if (picture->IsButton()) return new PictureAccessible(picture, QAccessible::Button);
    if (picture->IsLink()) return new PictureAccessible(picture, QAccessible::Link);
    return nullptr;
  }
  // A window is a frame to assistive technology (a plain widget would be a filler).
  if (auto* form = dynamic_cast<FormWidget*>(object)) {
    return new ContainerAccessible(form, QAccessible::Window);
  }
  if (auto* panel = dynamic_cast<PanelWidget*>(object)) {
    return new ContainerAccessible(panel, QAccessible::Pane);
  }
  return nullptr;
}

template <class ImplT, class WidgetT>
Control::Impl* Make(Control& parent) {
  auto impl = std::make_unique<ImplT>();
  impl->widget = new WidgetT(ContainerOf(parent), impl.get());
  return impl.release();
}

QCursor ToQCursor(Cursor cursor) {
  switch (cursor) {
    case Cursor::Hand:
      return QCursor(Qt::PointingHandCursor);
    case Cursor::Help:
      return QCursor(Qt::WhatsThisCursor);
    case Cursor::Default:
      break;
  }
  return QCursor(Qt::ArrowCursor);
}

}  // namespace

// Control

Control::Impl::~Impl() { delete widget.data(); }

void Control::Impl::ApplyLook() {
  if (!widget) return;
  const std::optional<Color> color = owner != nullptr ? owner->OwnColor() : std::nullopt;
  const std::optional<Font> font = owner != nullptr ? owner->OwnFont() : std::nullopt;
  // Only the roles set here; the others come from the parent, as the form's font does. A window
  // has no parent: all its roles are the window's own.
  QPalette palette = widget->isWindow() ? WindowPalette() : QPalette();
  if (color) palette.setColor(BackgroundRole(), ToQColor(*color));
  if (!ShowsFontColor()) {
    const QPalette& own = WindowPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      palette.setColor(group, QPalette::ButtonText, own.color(group, QPalette::ButtonText));
    }
  } else if (font) {
    const QColor text = ToQColor(font->color);
    const QColor greyed = WindowPalette().color(QPalette::Disabled, QPalette::WindowText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(QPalette::Active, role, text);
      palette.setColor(QPalette::Inactive, role, text);
      palette.setColor(QPalette::Disabled, role, greyed);
    }
  }
  if (font) widget->setFont(ToQFont(*font));
  AdjustPalette(palette);
  widget->setPalette(palette);
  fills_background = color.has_value() && FillsBackground();
  widget->setAutoFillBackground(fills_background && !PaintsBackground());
}

Control::Control(Control* parent, Impl* impl) : parent_(parent), impl_(impl) {
  impl_->owner = this;
  InstallAccessibleFactory();
  if (impl_->widget) UseWindowStyle(*impl_->widget);
  if (parent_ != nullptr) {
    // A control is placed by SetBounds: it is not sized to its contents when it is first shown,
    // which would measure its text in a font that is not yet the one it gets.
    impl_->widget->setAttribute(Qt::WA_Resized);
    // A child is shown with its parent, also when the parent is already on the screen.
    impl_->widget->show();
  }
}

Control::~Control() {
  impl_->owner = nullptr;
  impl_.reset();
}

void Control::SetBounds(int left, int top, int width, int height) {
  QWidget* w = impl_->widget;
  if (w == nullptr) return;
  w->setGeometry(left, top, width, height);
  impl_->Relayout();
}

Rect Control::Bounds() const {
  const QWidget* w = impl_->widget;
  if (w == nullptr) return {};
  const QRect g = w->geometry();
  return {g.left(), g.top(), g.width(), g.height()};
}

void Control::SetEnabled(bool enabled) {
  QWidget* w = impl_->widget;
  if (w == nullptr) return;
  w->setEnabled(enabled);
  impl_->Relayout();
}

bool Control::Enabled() const {
  const QWidget* w = impl_->widget;
  return w != nullptr && !w->testAttribute(Qt::WA_ForceDisabled);
}

void Control::SetVisible(bool visible) {
  QWidget* w = impl_->widget;
  if (w == nullptr) return;
  w->setVisible(visible);
  impl_->Relayout();
}

bool Control::Visible() const {
  const QWidget* w = impl_->widget;
  if (w == nullptr) return false;
  return w->isWindow() ? w->isVisible() : !w->isHidden();
}

void Control::SetAccessibleName(const std::string& name) {
  if (impl_->widget) impl_->widget->setAccessibleName(ToQt(name));
}

std::string Control::AccessibleName() const {
  return impl_->widget ? FromQt(impl_->widget->accessibleName()) : std::string();
}

void ShowHint(Control& control) {
  QWidget* w = control.impl()->widget;
  if (w == nullptr) return;
  QString tip = ToQt(control.Hint());
  if (Qt::mightBeRichText(tip)) {
    tip = QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() +
          QStringLiteral("</p>");
  }
  w->setToolTip(tip);
}

void ShowCursor(Control& control) {
  QWidget* w = control.impl()->widget;
  if (w == nullptr) return;
  if (control.GetCursor() == Cursor::Default) {
    w->unsetCursor();
  } else {
    w->setCursor(ToQCursor(control.GetCursor()));
  }
}

void ShowLook(Control& control) { control.impl()->ApplyLook(); }

// Picture

Control::Impl* NewPictureImpl(Control& parent) {
  return Make<Control::Impl, PictureWidget>(parent);
}

void ShowPicture(Picture& picture) {
  if (auto* w = static_cast<PictureWidget*>(picture.impl()->widget.data())) {
    w->Load(picture.PictureName());
  }
}

// Plate

Control::Impl* NewPlateImpl(Control& parent, const Rect& bounds) {
  Control::Impl* impl = NewPictureImpl(parent);
  auto* w = static_cast<PictureWidget*>(impl->widget.data());
  w->MakeButton();
  w->setGeometry(bounds.left, bounds.top, bounds.width, bounds.height);
  return impl;
}

void ShowAsLink(Picture& picture) {
  if (auto* w = static_cast<PictureWidget*>(picture.impl()->widget.data())) w->MakeLink();
}

void ShowAccessibleLabel(Control& control, const Label& label) {
  auto* caption = qobject_cast<QLabel*>(label.impl()->widget.data());
  if (caption == nullptr) return;
  caption->setProperty(kNotReadAlone, true);
  if (QWidget* named = control.impl()->FocusWidget()) caption->setBuddy(named);
}

// Label

Control::Impl* NewLabelImpl(Control& parent) { return Make<LabelImpl, LabelWidget>(parent); }

void Label::SetCaption(const std::string& caption) {
  if (auto* w = static_cast<QLabel*>(impl()->widget.data())) w->setText(ToQt(caption));
}

std::string Label::Caption() const {
  const auto* w = static_cast<const QLabel*>(impl()->widget.data());
  return w != nullptr ? FromQt(w->text()) : std::string();
}

// LabelledEdit

Control::Impl* NewEditImpl(Control& parent) {
  auto impl = std::make_unique<EditImpl>();
  impl->widget = new EditWidget(ContainerOf(parent), impl.get());
  impl->label = new CaptionLabel(ContainerOf(parent), impl.get());
  UseWindowStyle(*impl->label);
  impl->label->show();
  return impl.release();
}

namespace {
QLineEdit* EditOf(const Control& control) {
  return static_cast<QLineEdit*>(control.impl()->widget.data());
}
}  // namespace

// The bytes a field was given, kept beside its text: a path that is no valid UTF-8 (a folder
// named in another encoding) has no exact text, and reads back as given while it is shown.
constexpr const char* kGivenBytes = "tandrivel_given_bytes";

void LabelledEdit::SetText(const std::string& text) {
  if (QLineEdit* edit = EditOf(*this)) {
    edit->setText(ToQt(text));
    edit->setProperty(kGivenBytes, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    edit->setCursorPosition(0);  // a long path shows its beginning
  }
}

std::string LabelledEdit::Text() const {
  const QLineEdit* edit = EditOf(*this);
  if (edit == nullptr) return {};
  const QByteArray given = edit->property(kGivenBytes).toByteArray();
  if (!given.isEmpty() && QString::fromUtf8(given) == edit->text()) return given.toStdString();
  return FromQt(edit->text());
}

void LabelledEdit::SetReadOnly(bool read_only) {
  if (QLineEdit* edit = EditOf(*this)) edit->setReadOnly(read_only);
}

bool LabelledEdit::ReadOnly() const {
  const QLineEdit* edit = EditOf(*this);
  return edit != nullptr && edit->isReadOnly();
}

void LabelledEdit::SetBorder(bool border) {
  if (QLineEdit* edit = EditOf(*this)) edit->setFrame(border);
}

void LabelledEdit::SetLabel(const std::string& caption, LabelPosition position, int spacing) {
  auto* impl = static_cast<EditImpl*>(this->impl());
  impl->position = position;
  impl->spacing = spacing;
  if (impl->label) impl->label->setText(ToQt(caption));
  // The caption names the field to assistive technology, and is read as its name only.
  if (impl->widget) impl->widget->setAccessibleName(ToQt(caption));
  if (impl->label && impl->widget) {
    impl->label->setBuddy(impl->widget);
    impl->label->setProperty(kNotReadAlone, true);
  }
  impl->Relayout();
}

std::string LabelledEdit::LabelCaption() const {
  const auto* impl = static_cast<const EditImpl*>(this->impl());
  return impl->label ? FromQt(impl->label->text()) : std::string();
}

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
  if (model != nullptr && model->Inserted(index)) ShowItemIndex();
}

void ListBox::ItemRemoved(int index) {
  ListModel* model = ModelOf(*this);
  if (model != nullptr && model->Removed(index)) ShowItemIndex();
}

void ListBox::Cleared() {
  ListModel* model = ModelOf(*this);
  if (model != nullptr && model->Cleared()) ShowItemIndex();
}

void ListBox::ItemsAdded() {
  ListModel* model = ModelOf(*this);
  if (model != nullptr && model->Reloaded()) ShowItemIndex();
}

void ListBox::ShowItemIndex() {
  auto* impl = static_cast<ListImpl*>(this->impl());
  QListView* view = impl->View();
  ListModel* model = impl->model.data();
  if (view == nullptr || model == nullptr) return;
  model->Sync();
  ShowSelection(*view, item_index_);
}

// CheckListBox

void CheckListBox::ShowChecked(int index) {
  if (ListModel* model = ModelOf(*this)) model->CheckChanged(index);
}

// CheckBox and PushButton

namespace {
// A push button draws its caption in the system's button text colour, whatever the font's.
struct ButtonImpl : Control::Impl {
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Button; }
  bool ShowsFontColor() const override { return false; }
};

template <class ImplT, class ButtonT>
std::unique_ptr<Control::Impl> MakeButton(Control& parent) {
  auto impl = std::make_unique<ImplT>();
  impl->widget = new ButtonT(ContainerOf(parent));
  auto* button = static_cast<ButtonT*>(impl->widget.data());
  const Control::Impl* raw = impl.get();
  // `clicked` comes from the user only, not from a change made in code.
  QObject::connect(button, &ButtonT::clicked, button, [raw] { ClickOwner(raw); });
  return impl;
}
}  // namespace

namespace {
// The box of a check box is white with a black tick whatever the colours around it: in the
// window's light text colour the tick would hardly show on the white box.
struct CheckBoxImpl : Control::Impl {
  void AdjustPalette(QPalette& palette) const override {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      palette.setColor(group, QPalette::Base, Qt::white);
      palette.setColor(group, QPalette::Text, Qt::black);
      palette.setColor(group, QPalette::WindowText, Qt::black);
    }
  }
};
}  // namespace

Control::Impl* NewCheckBoxImpl(Control& parent) {
  return MakeButton<CheckBoxImpl, QCheckBox>(parent).release();
}

bool CheckBox::Checked() const {
  const auto* box = static_cast<const QCheckBox*>(impl()->widget.data());
  return box != nullptr && box->isChecked();
}

void CheckBox::SetChecked(bool checked) {
  if (auto* box = static_cast<QCheckBox*>(impl()->widget.data())) box->setChecked(checked);
}

Control::Impl* NewPushButtonImpl(Control& parent) {
  auto impl = MakeButton<ButtonImpl, QPushButton>(parent);
  static_cast<QPushButton*>(impl->widget.data())->setAutoDefault(false);
  return impl.release();
}

void PushButton::SetCaption(const std::string& caption) {
  if (auto* button = static_cast<QPushButton*>(impl()->widget.data())) {
    button->setText(ToQt(caption));
  }
}

std::string PushButton::Caption() const {
  const auto* button = static_cast<const QPushButton*>(impl()->widget.data());
  return button != nullptr ? FromQt(button->text()) : std::string();
}

// Panel and Bevel

Control::Impl* NewPanelImpl(Control& parent) { return Make<PanelImpl, PanelWidget>(parent); }

void Panel::SetBevelLowered(bool lowered) {
  static_cast<PanelImpl*>(impl())->lowered = lowered;
  if (impl()->widget) impl()->widget->update();
}

Control::Impl* NewBevelImpl(Control& parent) { return Make<BevelImpl, BevelWidget>(parent); }

void ShowShape(Bevel& bevel) {
  auto* impl = static_cast<BevelImpl*>(bevel.impl());
  impl->shape = bevel.GetShape();
  impl->style = bevel.GetStyle();
  if (impl->widget) impl->widget->update();
}

// Form

Control::Impl* NewFormImpl() {
  auto impl = std::make_unique<FormImpl>();
  impl->widget = new FormWidget(impl.get());
  impl->widget->setPalette(WindowPalette());
  return impl.release();
}

void Form::SetCaption(const std::string& caption) {
  if (QWidget* w = impl()->widget) w->setWindowTitle(ToQt(caption));
}

std::string Form::Caption() const {
  const QWidget* w = impl()->widget;
  return w != nullptr ? FromQt(w->windowTitle()) : std::string();
}

void Form::SetClientSize(int width, int height) {
  QWidget* w = impl()->widget;
  if (w == nullptr) return;
  if (static_cast<FormImpl*>(impl())->fixed) {
    w->setFixedSize(width, height);
  } else {
    w->resize(width, height);
  }
}

void Form::SetFixedDialogFrame() {
  QWidget* w = impl()->widget;
  if (w == nullptr) return;
  static_cast<FormImpl*>(impl())->fixed = true;
  const bool shown = w->isVisible();
  w->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                    Qt::MSWindowsFixedSizeDialogHint);
  w->setFixedSize(w->size());
  if (shown) w->show();  // a change of the window's flags hides it
}

void Form::SetIcon(const std::string& asset_name) {
  QWidget* w = impl()->widget;
  if (w == nullptr) return;
  QIcon icon;
  const QImage image = Artwork(asset_name);
  if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  // The smaller versions drawn for where the system shows the icon small.
  for (const char* side : {"_16", "_32"}) {
    const QImage smaller = Artwork(VariantName(asset_name, side));
    if (!smaller.isNull()) icon.addPixmap(QPixmap::fromImage(smaller));
  }
  w->setWindowIcon(icon);
}

void Form::ShowCentred() {
  QWidget* w = impl()->widget;
  if (w == nullptr) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect desktop = screen->availableGeometry();
    w->move(desktop.center() - QPoint(w->width() / 2, w->height() / 2));
  }
  w->show();
  w->activateWindow();
}

bool Form::IsShown() const {
  const QWidget* w = impl()->widget;
  return w != nullptr && w->isVisible();
}

void HideClosedForm(Form& form) {
  // The close event finds the close handler done and lets the window go.
  if (QWidget* w = form.impl()->widget) w->close();
}

void Form::SetTabOrder(const std::vector<Control*>& order) {
  QWidget* previous = nullptr;
  for (Control* control : order) {
    QWidget* w = control != nullptr ? control->impl()->FocusWidget() : nullptr;
    if (w == nullptr || w->focusPolicy() == Qt::NoFocus) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace platform
