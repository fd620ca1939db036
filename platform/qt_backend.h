#pragma once

// The Qt 6 Widgets backend's own declarations. Private to platform/ (and its tests).
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"

class QAccessibleInterface;
class QFileDialog;
class QObject;
class QStyle;

namespace platform {

// The widget side of a control. The widget belongs to its parent's widget; the control deletes
// it unless Qt already did (a parent widget deleted first).
struct Control::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  virtual ~Impl();

  // The widget the children of this control are placed in.
  virtual QWidget* Container() const { return widget; }
  // The widget that takes the keyboard focus.
  virtual QWidget* FocusWidget() const { return widget; }
  // The palette role of the background, and whether the widget fills it itself.
  virtual QPalette::ColorRole BackgroundRole() const { return QPalette::Window; }
  virtual bool FillsBackground() const { return true; }
  // Whether the widget's own paint fills the background (see fills_background), rather than Qt
  // before the paint. Qt counts a widget it fills as opaque and paints what lies beneath it
  // through a clip with a hole for each such widget, which it hands, line by line, to a pool of
  // threads that a window's first paint then waits to start. A widget that fills its rect in
  // its own paint leaves every clip a rectangle, drawn at once: the same pixels.
  virtual bool PaintsBackground() const { return false; }
  // Called after the bounds, visibility or enabled state of the widget changed.
  virtual void Relayout() {}

  // Whether the font's colour is the text colour (a push button keeps the system's).
  virtual bool ShowsFontColor() const { return true; }

  // Puts the control's colour and font settings into the widget's palette and font.
  void ApplyLook();
  // Colours a kind of control keeps whatever its settings and its parents say.
  virtual void AdjustPalette(QPalette& /*palette*/) const {}

  QPointer<QWidget> widget;
  // Whether the control's colour fills its background, as ApplyLook last found.
  bool fills_background = false;
  // The control; nullptr once it is being destroyed, so a late widget event reaches nothing.
  Control* owner = nullptr;
};

QString ToQt(const std::string& text);
std::string FromQt(const QString& text);
QColor ToQColor(Color color);

// The window's own palette and style, whatever the desktop's (see controls_qt.cpp).
const QPalette& WindowPalette();
QStyle* WindowStyle();
// Gives `widget` and its children the window's style.
void UseWindowStyle(QWidget& widget);

// The embedded picture with this asset name, shared by every control showing it; a null image
// when there is no such asset or it is no image.
QImage Artwork(const std::string& asset_name);

// The widget behind a control, as the parent of a new widget.
inline QWidget* ContainerOf(Control& parent) { return parent.impl()->Container(); }

// A new control's part: an `ImplT` with a `WidgetT` made in the parent's widget.
template <class ImplT, class WidgetT>
Control::Impl* Make(Control& parent) {
  auto impl = std::make_unique<ImplT>();
  impl->widget = new WidgetT(ContainerOf(parent), impl.get());
  return impl.release();
}

// Runs the click handler of the control, unless it is being destroyed.
inline void ClickOwner(const Control::Impl* impl) {
  if (impl->owner != nullptr) impl->owner->Click();
}

// Fills the widget with its background colour where the control's colour fills it, as Qt would
// before the paint (see Control::Impl::PaintsBackground).
void PaintBackground(QWidget& widget, const Control::Impl& impl);

// A widget with this property set is a caption that names another control: a screen reader
// reads it as that control's name only, so it is left out of its parent's children.
inline constexpr const char* kNotReadAlone = "tandrivelNotReadAlone";

// The accessible object of a plate or link (plates_qt.cpp), and of a window or panel
// (form_qt.cpp); nullptr for another object.
QAccessibleInterface* PictureAccessibleFor(QObject* object);
QAccessibleInterface* ContainerAccessibleFor(QObject* object);

// Registers the close families for the font names the program uses that this machine lacks.
void RegisterFontSubstitutes();

// "Description|pattern|Description|pattern" as the name filters of a Qt file dialog, whose
// patterns match a name in every letter case ("*.mpq" as "*.[mM][pP][qQ]").
QStringList QtNameFilters(const std::string& filter);
// The places in the sidebar of Qt's own file dialog: the home folder, then the Wine prefixes
// found under it (~/.wine, ~/Games/*, ~/.local/share/wineprefixes/*: folders holding drive_c).
QList<QUrl> FileDialogPlaces();
// Sets `dialog` up for `request`: the desktop's dialog where there is one, else Qt's own with
// hidden folders shown and FileDialogPlaces() in its sidebar; for one existing file, with the
// filters, the folder and file it starts with, resizable.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

}  // namespace platform
