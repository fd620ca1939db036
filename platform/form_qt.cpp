// The window, its panels and its bevels on Qt 6 Widgets.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <memory>
#include <utility>

#include "platform/backend.h"
#include "platform/qt_backend.h"
namespace platform {

namespace {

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

}  // namespace

QAccessibleInterface* ContainerAccessibleFor(QObject* object) {
  // A window is a frame to assistive technology (a plain widget would be a filler).
  if (auto* form = dynamic_cast<FormWidget*>(object)) {
    return new ContainerAccessible(form, QAccessible::Window);
  }
  if (auto* panel = dynamic_cast<PanelWidget*>(object)) {
    return new ContainerAccessible(panel, QAccessible::Pane);
  }
  return nullptr;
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
