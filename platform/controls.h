#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The controls a window is made of. Each class is declared once here; the toolkit-neutral part
// (each control's defaults, the colour and font it takes from its parent, item storage,
// sorting, lookup, the close of a window) lives in controls.cpp, the widget side in the
// toolkit backend (controls_qt.cpp or controls_win32.cpp).
//
// A control is created with its parent and belongs to it: it is shown inside the parent and
// the parent's window. Positions are left/top within the parent in pixels.
namespace platform {

class Control;
class Label;
// Event handlers receive the control the event happened on.
using Handler = std::function<void(Control* sender)>;
using MouseMoveHandler = std::function<void(Control* sender, int shift, int x, int y)>;

struct Color {
  enum class Kind : std::uint8_t { Rgb, ButtonFace, WindowText };
  Kind kind = Kind::Rgb;
  std::uint8_t r = 0, g = 0, b = 0;

  static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color{Kind::Rgb, r, g, b};
  }
  static constexpr Color ButtonFace() { return Color{Kind::ButtonFace, 0, 0, 0}; }
  static constexpr Color WindowText() { return Color{Kind::WindowText, 0, 0, 0}; }
  static constexpr Color Black() { return Rgb(0, 0, 0); }
  static constexpr Color White() { return Rgb(255, 255, 255); }
  static constexpr Color Yellow() { return Rgb(255, 255, 0); }
  bool operator==(const Color&) const = default;
};

// A font by family name and height in pixels. A family the machine lacks falls back to a close
// one at the same pixel height.
struct Font {
  std::string family = "MS Sans Serif";
  int pixel_height = 11;
  Color color = Color::Black();
  bool bold = false;
  bool operator==(const Font&) const = default;
};

enum class Cursor : std::uint8_t { Default, Hand, Help };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

class Control {
 public:
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  void SetBounds(int left, int top, int width, int height);
  Rect Bounds() const;
  void SetEnabled(bool enabled);
  bool Enabled() const;
  void SetVisible(bool visible);
  bool Visible() const;
  void SetHint(const std::string& hint);  // shown when the mouse rests on the control
  // The name assistive technology (a screen reader) gives the control.
  void SetAccessibleName(const std::string& name);
  // Names the control by the caption of `label` (which must have its caption already): a screen
  // reader reads the caption once, as the control's name, and not as a text of its own.
  void SetAccessibleLabel(const Label& label);
  std::string AccessibleName() const;
  std::string Hint() const;
  void SetCursor(Cursor cursor);
  Cursor GetCursor() const;
  void SetColor(Color color);  // background
  Color GetColor() const;
  void SetFont(const Font& font);
  Font GetFont() const;
  // The colour and font set on this control itself; none when it takes its parent's.
  const std::optional<Color>& OwnColor() const { return color_; }
  const std::optional<Font>& OwnFont() const { return font_; }
  void SetOnClick(Handler handler);
  // Runs the click handler as a click on the control would, under RunHandler (nothing when no
  // handler is set, or when the control or one of its parents is disabled).
  void Click();

  Control* Parent() const { return parent_; }

  // The backend's own part; only the backend looks inside.
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  // Takes `impl`, made by the backend for this kind of control.
  explicit Control(Control* parent, Impl* impl);

 private:
  Control* parent_;
  std::unique_ptr<Impl> impl_;
  Handler on_click_;
  std::string hint_;
  Cursor cursor_ = Cursor::Default;
  std::optional<Color> color_;
  std::optional<Font> font_;
};

// A picture showing an embedded image (an asset name such as "logo.bgra"), stretched smoothly to
// the control's size; at the image's own size it is drawn pixel for pixel. Disabled, it is drawn
// dimmed: as the version of the image named with "_disabled" ("plate_large_disabled.bgra") where
// there is one, else see-through. Each image is decoded once, on its first use, and shared by
// every picture showing it.
class Picture : public Control {
 public:
  explicit Picture(Control& parent);
  void SetPicture(const std::string& asset_name);
  std::string PictureName() const { return picture_; }
  // Makes the picture a link to the keyboard (Tab reaches it, Enter follows it through its click
  // handler) and to assistive technology, which names it `name`.
  void SetLink(const std::string& name);

 protected:
  Picture(Control& parent, Impl* impl);

 private:
  std::string picture_;
};

// A clickable picture with the hand cursor, showing one of the two plate images. It is a button
// to the keyboard (Tab reaches it, Space or Enter presses it) and to assistive technology.
class Plate : public Picture {
 public:
  enum class Size : std::uint8_t { Large, Small };  // the 260 x 26 and 160 x 26 images
  Plate(Control& parent, Size size);
};

class Label : public Control {
 public:
  explicit Label(Control& parent);
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  // A transparent label shows what is behind it around its text; else its colour fills it.
  void SetTransparent(bool transparent);
  bool Transparent() const { return transparent_; }

 private:
  bool transparent_ = true;
};

// The caption of a plate: transparent, "Tahora" 13 px in the window-text colour, hand cursor.
class PlateLabel : public Label {
 public:
  explicit PlateLabel(Control& parent);
};

// A one-line edit field with a caption label beside it.
class LabelledEdit : public Control {
 public:
  enum class LabelPosition : std::uint8_t { Above, Left };
  explicit LabelledEdit(Control& parent);
  void SetText(const std::string& text);
  std::string Text() const;
  void SetReadOnly(bool read_only);
  bool ReadOnly() const;
  void SetBorder(bool border);
  void SetLabel(const std::string& caption, LabelPosition position, int spacing);
  std::string LabelCaption() const;
  void SetOnMouseMove(MouseMoveHandler handler);
  // Runs the mouse-move handler as a movement over the field would, under RunHandler.
  void MouseMove(int shift, int x, int y);

 private:
  MouseMoveHandler on_mouse_move_;
};

// A single-selection list of texts. A sorted list keeps its items in the system's alphabetical
// order without regard to letter case (CollateNoCase) whatever the order of insertion.
class ListBox : public Control {
 public:
  explicit ListBox(Control& parent);
  void SetSorted(bool sorted);
  bool Sorted() const { return sorted_; }
  void SetItemHeight(int pixels);
  void SetBorder(bool border);

  // Adds `text` (at its sorted place, or at the end) and returns its index.
  int Add(const std::string& text);
  // Adds every one of `texts` as Add would, one after the other; an empty sorted list takes
  // them sorted in one go instead of moving its items for every one.
  void AddAll(std::vector<std::string> texts);
  void Clear();
  // Removes the item at `index`; an index out of range (such as -1) does nothing.
  void Delete(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  const std::vector<std::string>& Items() const { return items_; }
  // Index of the item equal to `text` without regard to case; -1 when there is none.
  int IndexOf(const std::string& text) const;

  // The selected index, -1 for none.
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);
  // Selects the row as a user's click would, then runs the click handler under RunHandler.
  void ClickItem(int index);

  // The context menu's handler. The user asks for the menu with a right-click on a row, which
  // selects the row first as a click does, or with the menu key or Shift+F10 for the selected
  // row; below the last row, or from the keyboard with no row selected, nothing is asked. A list
  // without this handler has no menu: a right-click on it selects nothing and runs no handler.
  void SetOnContextMenu(Handler handler);
  // Asks for the context menu as the user does: `row` as a right-click on that row at `at`
  // would (the click handler runs first), or -1 as the keyboard does for the selected row, the
  // menu to go at `at`. Runs the handler under RunHandler (nothing when the list or one of its
  // parents is disabled, or when the list has no menu).
  void ContextMenu(int row, Point at);
  // Where the menu asked for last goes, in the list's pixels.
  Point ContextMenuPoint() const { return context_menu_point_; }
  // With `selects` false, a right-click on a row asks for that row's menu without selecting it
  // or running the click handler: the selection and what it filled in stay as they are.
  void SetContextMenuSelects(bool selects) { context_menu_selects_ = selects; }
  // The row the menu asked for last is about: the one right-clicked, or the selected one.
  int ContextMenuRow() const { return context_menu_row_; }

  // Called by the backend when the user changed the selection.
  void SelectionChangedByUser(int index) { item_index_ = index; }

 protected:
  ListBox(Control& parent, Impl* impl);
  // The backend mirrors the items: called after the model changed.
  virtual void ItemInserted(int index);
  virtual void ItemRemoved(int index);
  virtual void Cleared();
  // Called after AddAll filled an empty sorted list.
  virtual void ItemsAdded();

 private:
  // The backend shows ItemIndex() as the widget's selection.
  void ShowItemIndex();

  bool sorted_ = false;
  std::vector<std::string> items_;
  int item_index_ = -1;
  Handler on_context_menu_;
  Point context_menu_point_;
  bool context_menu_selects_ = true;
  int context_menu_row_ = -1;
};

// A list with a check box in front of every item; never sorted.
class CheckListBox : public ListBox {
 public:
  explicit CheckListBox(Control& parent);
  bool Checked(int index) const { return checked_.at(static_cast<std::size_t>(index)) != 0; }
  void SetChecked(int index, bool checked);
  // Called by the backend when the user toggled a box.
  void CheckChangedByUser(int index, bool checked);

 protected:
  void ItemInserted(int index) override;
  void ItemRemoved(int index) override;
  void Cleared() override;
  void ItemsAdded() override;

 private:
  // The backend shows Checked(index) in the item's box.
  void ShowChecked(int index);

  std::vector<char> checked_;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(Control& parent);
  bool Checked() const;
  void SetChecked(bool checked);
};

class PushButton : public Control {
 public:
  explicit PushButton(Control& parent);
  void SetCaption(const std::string& caption);
  std::string Caption() const;
};

class Panel : public Control {
 public:
  explicit Panel(Control& parent);
  void SetBevelLowered(bool lowered);
};

// A decorative line or frame.
class Bevel : public Control {
 public:
  enum class Shape : std::uint8_t { Box, Frame, BottomLine };
  enum class Style : std::uint8_t { Lowered, Raised };
  explicit Bevel(Control& parent);
  void SetShape(Shape shape, Style style);
  Shape GetShape() const { return shape_; }
  Style GetStyle() const { return style_; }

 private:
  Shape shape_ = Shape::Box;
  Style style_ = Style::Lowered;
};

// A top-level window. The window's own close (from Close() or a close request of the system)
// runs the close handler, then the window goes; the main window going ends the event loop. When
// the close handler fails, the failure is shown and the window stays open.
class Form : public Control {
 public:
  Form();
  // A window in this background colour and font from the start: the controls made in it take
  // them as they are made, where setting them later hands every control made so far a change.
  Form(Color color, const Font& font);
  ~Form() override;
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetClientSize(int width, int height);
  // Dialog border, not resizable, and no caption buttons (no system menu, minimise, maximise
  // or close box).
  void SetFixedDialogFrame();
  // The window's icon from an embedded image; versions of it named with "_16" and "_32" before
  // the extension ("icon_16.bgra") are used where the system shows the icon that small.
  void SetIcon(const std::string& asset_name);
  // Shows the window centred on the desktop.
  void ShowCentred();
  bool IsShown() const;
  void Close();
  void SetOnClose(Handler handler);
  bool Closed() const { return closed_; }
  // Whether the close handler is running.
  bool Closing() const { return closing_; }
  // The order in which the keyboard moves the focus.
  void SetTabOrder(const std::vector<Control*>& order);

  // Called by the backend when the window is asked to close. Runs the close handler; false when
  // the window must stay open (the handler failed or refused, or it is running already).
  bool HandleCloseRequest();
  // Called by the close handler: the window stays open, without an error.
  void RefuseClose() { close_refused_ = true; }

 private:
  Handler on_close_;
  bool closing_ = false;
  bool close_refused_ = false;
  bool closed_ = false;
};

}  // namespace platform
