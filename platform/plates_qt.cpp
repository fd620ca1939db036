// Pictures, plates and captions on Qt 6 Widgets.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyle>

#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/qt_backend.h"
namespace platform {

namespace {

// The name of the picture at twice the size: "plate.bgra" is "plate@2x.png".
std::string SharpName(std::string_view asset_name) {
  return std::string(asset_name.substr(0, asset_name.rfind('.'))).append("@2x.png");
}

// Qt delivers the release to the widget the press was on.
bool IsClick(const QWidget& widget, const QMouseEvent& event) {
  const QPoint at = event.position().toPoint();
  return platform::IsClick(event.button() == Qt::LeftButton, at.x(), at.y(), widget.width(),
                           widget.height());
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

}  // namespace

QAccessibleInterface* PictureAccessibleFor(QObject* object) {
  auto* picture = dynamic_cast<PictureWidget*>(object);
  if (picture == nullptr) return nullptr;
  if (picture->IsButton()) return new PictureAccessible(picture, QAccessible::Button);
  if (picture->IsLink()) return new PictureAccessible(picture, QAccessible::Link);
  return nullptr;
}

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

// Label

Control::Impl* NewLabelImpl(Control& parent) { return Make<LabelImpl, LabelWidget>(parent); }

void Label::SetCaption(const std::string& caption) {
  if (auto* w = static_cast<QLabel*>(impl()->widget.data())) w->setText(ToQt(caption));
}

std::string Label::Caption() const {
  const auto* w = static_cast<const QLabel*>(impl()->widget.data());
  return w != nullptr ? FromQt(w->text()) : std::string();
}

}  // namespace platform
