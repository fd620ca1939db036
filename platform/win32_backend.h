#pragma once

// The native Win32 backend's own declarations. Private to platform/ (and its tests).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/controls.h"

struct IAccessible;  // <oleacc.h>, which only the accessibility part needs

namespace platform {

// UTF-8 inside the program, UTF-16 at every call of the wide API.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// The backend's part of a control. Pictures, labels and bevels have no window of their own:
// their parent (the form or a panel) draws them in its paint and hands them its mouse. The
// other controls are child windows, subclassed with their Impl as the reference data.
struct Control::Impl {
  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  virtual ~Impl();

  // Whether the parent draws the control (it has no window).
  bool Painted() const { return painted; }
  // The window the children of this control are placed in; nullptr where it takes none.
  virtual HWND Container() const { return nullptr; }
  // Draws what the parent shows of the control: all of a painted control, the caption of a
  // labelled edit; at its bounds, in the parent's coordinates.
  virtual void PaintInParent(HDC /*dc*/) const {}
  // Called after the bounds, visibility, enabled state or look changed.
  virtual void Relayout() {}
  // Called when the form moved to a screen of another DPI, after the window took its new place.
  virtual void DpiChanged() {}
  // The font the control's window shows its text in, given the control's own.
  virtual HFONT FontOfWindow(HFONT own) const { return own; }
  // A message the parent received about this child (WM_COMMAND, WM_DRAWITEM, WM_CTLCOLOR*):
  // true with `result` set when the child handled it.
  virtual bool ParentMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/,
                             LRESULT& /*result*/) {
    return false;
  }
  // A message of the child's own window; true with `result` set when it is handled here.
  virtual bool OwnMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/,
                          LRESULT& /*result*/) {
    return false;
  }

  // The control; nullptr once it is being destroyed, so a late message reaches nothing.
  Control* owner = nullptr;
  // Its parent's part, nullptr for a form.
  Impl* parent = nullptr;
  // The children in creation order, which is the order a parent draws its painted ones in.
  std::vector<Impl*> children;
  HWND hwnd = nullptr;
  bool painted = false;
  // A window that shows what its parent draws at its place (a plate's button, the logo's link).
  bool shows_parent = false;
  // Read by screen readers as a link, not a button.
  bool link = false;
  std::string accessible_name;
  // Whether the form's tooltip has a tool for the control, and its text.
  bool has_tool = false;
  std::wstring tool_text;
  Rect bounds;
  bool enabled = true;
  bool visible = true;
};

// The control part bound to a child window, nullptr for none.
Control::Impl* ImplOfWindow(HWND hwnd);
// Answers WM_GETOBJECT for the client of a control's window: the system's accessible object
// with the control's accessible name, and for a plate the role, state and press of a push
// button. False where the system's own answer stands.
bool AnswerAccessibility(HWND hwnd, WPARAM wparam, LPARAM lparam, LRESULT& result);
// The accessible object that AnswerAccessibility hands on for the window (one reference, for
// the caller), nullptr where the system's own stands.
IAccessible* AccessibleOf(HWND hwnd);

// The parent window of `control`'s window or drawing.
HWND ParentWindowOf(const Control::Impl& impl);
// Redraws the part of the parent where a painted control lies.
void InvalidatePainted(const Control::Impl& impl);
// Whether the control and all its parents are visible and enabled.
bool ShownAndEnabled(const Control::Impl& impl);

// The layout is in pixels of a 96-DPI screen; the windows and what is drawn in them are in the
// pixels of the screen the form is on. The DPI of that screen (96 off a form).
int DpiOf(const Control::Impl& impl);
// `pixels` of the layout on a screen of `dpi`.
inline int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }
// A screen's `pixels` in the layout's.
inline int Unscaled(int pixels, int dpi) { return MulDiv(pixels, 96, dpi); }
// A rectangle of the layout on a screen of `dpi`: its edges are scaled, so that rectangles that
// touch in the layout still touch.
Rect Scaled(const Rect& r, int dpi);
// Whether pictures are drawn from their double-sized versions at `dpi` (above 1.5 times).
inline bool DoubleSized(int dpi) { return dpi * 2 > 96 * 3; }
// The DPI of the screen `hwnd` is on, as the program is aware of it.
int WindowDpi(HWND hwnd);

// Gives a window class the program's icon from its resources, where it has one, in its drawn
// small size too (which the system would otherwise make by scaling, another icon for each
// class). Loaded once and shared by every class that takes it.
void TakeProgramIcons(WNDCLASSEXW& window_class);

// The font, made once per look and DPI and kept, for `font` (the family or its first stand-in
// that this machine has), its pixel height that of the layout.
HFONT FontHandle(const Font& font, int dpi = 96);
// The font `text` is shown in where `font` is the control's: `font` itself where it has every
// glyph of the text, else a font of the same height and weight that has them (one of the faces
// Windows links to it, or of wide coverage), made once and kept.
HFONT FontForText(HFONT font, std::wstring_view text);
// The size of a line of `text` in `font` and, for the characters it has no glyph of, in the
// fonts that have them (as DrawLine draws it).
SIZE TextExtent(HDC dc, std::wstring_view text, HFONT font);
// Draws a line of `text` as DrawTextW does with DT_SINGLELINE | DT_NOPREFIX and `format`
// (DT_LEFT, DT_TOP or DT_VCENTER, DT_NOCLIP): in `font`, and the characters it has no glyph
// of in a font of the same height and weight that has them (as FontForText chooses).
void DrawLine(HDC dc, std::wstring_view text, HFONT font, const RECT& area, UINT format);
// The faces named by a SystemLink value of the registry (a list of strings each ended by a
// zero, the list by another), one "FILE,Face[,scale...]" a string, in their order.
std::vector<std::wstring> FacesOfSystemLink(std::wstring_view value);
// A caption wider than `width` pixels in `font` is drawn narrowed to fit, as on the other
// desktop, rather than cut off: in the font itself where the text fits it, else in the widest
// narrower version of it (its characters' width set in its LOGFONT) that fits, made once and
// kept. The text is drawn at its height, its glyphs narrowed by the font itself.
HFONT FittedFont(HDC dc, const std::wstring& text, HFONT font, int width);
// The font a label's caption is drawn in on `dc`: the label's own at the form's DPI, fitted to
// the label's box.
HFONT CaptionFont(const Label& label, HDC dc);
COLORREF ToColorRef(Color color);
// A brush of the colour, made once and kept.
HBRUSH BrushOf(Color color);

// The tooltip window of the form `impl` is on, made on the first use; nullptr off a form.
HWND TooltipOf(Control::Impl& impl);

// The window the taskbar shows the program by, titled with the application's title, which owns
// the main window while the loop runs; nullptr before the first Run.
HWND ApplicationWindow();

// The window of the form, for owning boxes and dialogs; nullptr when none is shown.
HWND ActiveOwnerWindow();

// The embedded image of `asset_name` ("logo.png") ready to draw: premultiplied 32-bit BGRA in
// a DIB section, made once per process from the build's ".tdi" version of the asset; no
// bitmap when there is none.
struct ReadyImage {
  int width = 0, height = 0;
  HBITMAP bitmap = nullptr;
};
const ReadyImage& ReadyImageOf(const std::string& asset_name);

// Hands a failure that got past RunHandler in a window procedure to the error box.
void ReportFailure(const char* text) noexcept;

// "Description|*.a;*.b" as the filter of the common file dialog: "Description\0*.a;*.b\0...\0".
std::wstring WindowsFilter(const std::string& filter);
// Where the common file dialog starts, given what the request asks for: a name with a folder
// part is split into the folder and the name, and what is longer than `limit` characters
// (MAX_PATH, which the dialog takes at most) is left out.
DialogStart DialogStartWithin(DialogStart start, std::size_t limit);
// A hook the common file dialog runs with (for tests: it can answer the real dialog); nullptr
// for none.
void SetFileDialogHook(UINT_PTR(CALLBACK* hook)(HWND, UINT, WPARAM, LPARAM));

// Inside the controls' backend: what its files share (controls_win32.cpp for the child windows
// and most controls, picture_win32.cpp for the pictures and plates, listbox_win32.cpp for the
// lists, form_win32.cpp for the containers, the focus and the keyboard's order,
// drawing_win32.cpp for DPI, fonts, colours and pictures, tooltip_win32.cpp for the hints).

// The row height of a list until its own is set (WM_MEASUREITEM comes inside CreateWindowEx).
constexpr int kDefaultItemHeight = 13;

HINSTANCE Instance();
std::wstring WindowText(HWND hwnd);
// Marks `area` of the window (all of it for nullptr) to be painted again, where it is on the
// screen.
void Repaint(HWND hwnd, const RECT* area, BOOL erase);

void FillColour(HDC dc, const RECT& area, COLORREF colour);
// A `line`-pixel edge around `area`: `top_left` along the top and left, `bottom_right` along the
// bottom and right.
void DrawEdgeLines(HDC dc, const RECT& area, COLORREF top_left, COLORREF bottom_right,
                   int line = 1);
// A line of the layout (one pixel) on a screen of `dpi`.
int LineWidth(int dpi);
RECT ToRECT(const Rect& r);
// Where the control lies in its parent window, in the screen's pixels.
RECT DeviceRect(const Control::Impl& impl);
// The picture drawn on a screen of `dpi`: the double-sized version where the screen has more
// than one and a half pixels to a pixel of the layout and the picture has one.
const ReadyImage& PictureAt(const std::string& asset_name, int dpi);
// Draws `image` into `area`, stretched where the sizes differ, `alpha` see-through (255 opaque).
void DrawImage(HDC dc, const ReadyImage& image, const Rect& area, BYTE alpha);
// An icon of the image, nullptr where it has no bitmap.
HICON IconOf(const ReadyImage& image);

// Whether the control and all its parents are enabled.
bool EffectivelyEnabled(const Control::Impl& impl);
HCURSOR CursorHandle(Cursor cursor);
MouseState MouseStateOf(WPARAM wparam);
// The form a control is on (the control itself off a form).
Control::Impl* RootOf(Control::Impl* impl);

// The procedure of the child window's own class, for what the binding leaves to it.
LRESULT CallClassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Makes the child window of a control, at its bounds, and binds it to its Impl.
HWND MakeChildWindow(Control::Impl& impl, const wchar_t* window_class, DWORD style, DWORD ex_style);
// Puts `impl` under `parent` as its newest child.
void Attach(Control::Impl& impl, Control& parent);
// Gives the control's window its font at the form's DPI.
void ApplyFont(Control::Impl& impl);
// Puts the control's window where its bounds are, on the screen of its form.
void PlaceWindow(Control::Impl& impl, BOOL repaint);
// The colour answer to a WM_CTLCOLOR* of a child: its font colour on its background colour.
LRESULT ColourAnswer(const Control::Impl& impl, WPARAM wparam);
void SetExStyle(HWND hwnd, DWORD bits, bool on);

// A painted control, drawn by its parent.
struct PaintedImpl : Control::Impl {
  PaintedImpl() { painted = true; }
};

// The form and the panels: windows that draw their painted children and hand them the mouse.
struct ContainerImpl : Control::Impl {
  HWND Container() const override { return hwnd; }

  // The background and frame under the children.
  virtual void PaintBackground(HDC dc, const RECT& client) const;
  // Draws the background and every painted child into `dc`, whose (0, 0) is the client point
  // (`left`, `top`): the whole client for the paint, the area of a button that shows it.
  void Compose(HDC dc, int left, int top) const;
  // The painted child on top at (x, y), or nullptr.
  Control::Impl* PaintedAt(int x, int y) const;
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  // Gives the focus back to the control that had it, or else to the first in the keyboard order.
  void FocusFirstOrBefore();

  // The DPI of the screen the form is on (kept by the form only).
  int dpi = 96;
  // The control of a form that had the focus when the form was last deactivated.
  HWND focus_before = nullptr;
  // The painted child the left button went down on.
  Control::Impl* pressed = nullptr;
};

struct FormImpl : ContainerImpl {
  ~FormImpl() override;
  HWND tooltip = nullptr;
  // Whether a control on the form has had a hint: the tooltip is made at the mouse's first move.
  bool has_hints = false;
  bool fixed = false;
  int client_width = 0, client_height = 0;
  // The controls in the order SetTabOrder gave (each leaves it when it goes).
  std::vector<Control::Impl*> tab_order;
};

// The form `impl` is on, nullptr off a form.
FormImpl* FormImplOf(Control::Impl& impl);
HWND MakeContainerWindow(ContainerImpl& impl, HWND parent, DWORD style, DWORD ex_style);
// Fits everything on the form to the DPI it has now.
void RescaleForm(ContainerImpl& form);
// The keyboard's focus where it is in `window` or one of its children, else nullptr.
HWND FocusWithin(HWND window);
// After the control `impl`, which had the focus (at `focus`, its window or one in it), was
// disabled or hidden: the focus goes on to the next control of the keyboard's order that can
// take it, as Tab would take it there, rather than to nothing (where the keyboard would reach no
// control until a click).
void PassFocusOn(Control::Impl& impl, HWND focus);
// The Tab key for a window of the form, `impl`'s, as the dialog manager hands it on: asked for
// at WM_GETDLGCODE (`result` holds the window's own answer, to which the Tab key is added), then
// taken at WM_KEYDOWN, where it moves the focus along the form's keyboard order (with Shift,
// back). True where the message was the Tab key's, with `result` set.
bool TabKey(Control::Impl& impl, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

// The tooltip comes with the mouse: made at its first move over a window of a form that has
// hints.
void EnsureTooltip(Control::Impl& impl);
// Moves a painted control's tool to where the control is now.
void UpdateToolRect(Control::Impl& impl);

}  // namespace platform
