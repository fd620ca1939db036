// The controls on Qt 6 Widgets: what every control shares (its widget, place, state, hint,
// cursor, colours and font), the window's own look, the artwork and the accessible objects.
// Each kind of control has its widget in a file of its own: plates_qt.cpp (pictures, plates and
// captions), fields_qt.cpp (the edit field, check box and push button), list_qt.cpp (the lists)
// and form_qt.cpp (the window, its panels and bevels).
#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>
#include <unordered_map>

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

}  // namespace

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

void PaintBackground(QWidget& widget, const Control::Impl& impl) {
  if (!impl.fills_background) return;
  QPainter(&widget).fillRect(widget.rect(), widget.palette().brush(widget.backgroundRole()));
}

namespace {

QAccessibleInterface* ControlAccessibleFactory(const QString& /*class_name*/, QObject* object) {
  if (QAccessibleInterface* picture = PictureAccessibleFor(object)) return picture;
  return ContainerAccessibleFor(object);
}

// Installed for every application: Qt forgets its factories when the application goes. A
// factory installed already is not added again.
void InstallAccessibleFactory() { QAccessible::installFactory(&ControlAccessibleFactory); }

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

void ShowAccessibleLabel(Control& control, const Label& label) {
  auto* caption = qobject_cast<QLabel*>(label.impl()->widget.data());
  if (caption == nullptr) return;
  caption->setProperty(kNotReadAlone, true);
  if (QWidget* named = control.impl()->FocusWidget()) caption->setBuddy(named);
}

}  // namespace platform
