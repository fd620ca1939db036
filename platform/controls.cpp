// The toolkit-neutral part of the controls: each control's defaults, the colour and font a
// control takes from its parent, handlers, the items and selection of the lists, the check marks
// of a check list, and the close of a window; with the rules the backends share (font stand-ins,
// asset versions, the shift state, what a click is).
#include "platform/controls.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/collation.h"
#include "storage/text.h"

namespace platform {

// Rules the backends share

const std::vector<std::string>& ProgramFontFamilies() {
  static const std::vector<std::string> families = {"MS Sans Serif", "Tahora", "Small Fonts"};
  return families;
}

const std::vector<std::string>& FontStandIns(std::string_view family) {
  // Sans-serif faces of similar proportions at the same pixel height. "Tahora" is the program's
  // old spelling of Tahoma, which Windows has.
  static const std::vector<std::string> close = {"Liberation Sans", "DejaVu Sans"};
  static const std::vector<std::string> tahoma = {"Tahoma", "Liberation Sans", "DejaVu Sans"};
  static const std::vector<std::string> none;
  if (family == "Tahora") return tahoma;
  if (family == "MS Sans Serif" || family == "Small Fonts") return close;
  return none;
}

std::string VariantName(std::string_view asset_name, std::string_view variant) {
  const std::string_view stem = asset_name.substr(0, asset_name.rfind('.'));
  return std::string(stem).append(variant).append(asset_name.substr(stem.size()));
}

int ShiftState(const MouseState& state) {
  int shift = 0;
  if (state.shift) shift |= 1;
  if (state.alt) shift |= 2;
  if (state.ctrl) shift |= 4;
  if (state.left) shift |= 8;
  if (state.right) shift |= 16;
  if (state.middle) shift |= 32;
  return shift;
}

bool IsClick(bool left_button, int x, int y, int width, int height) {
  return left_button && x >= 0 && y >= 0 && x < width && y < height;
}

// Control

void Control::SetHint(const std::string& hint) {
  hint_ = hint;
  ShowHint(*this);
}

std::string Control::Hint() const { return hint_; }

void Control::SetCursor(Cursor cursor) {
  cursor_ = cursor;
  ShowCursor(*this);
}

Cursor Control::GetCursor() const { return cursor_; }

void Control::SetColor(Color color) {
  color_ = color;
  ShowLook(*this);
}

Color Control::GetColor() const {
  if (color_) return *color_;
  return parent_ != nullptr ? parent_->GetColor() : Color::ButtonFace();
}

void Control::SetFont(const Font& font) {
  font_ = font;
  ShowLook(*this);
}

Font Control::GetFont() const {
  if (font_) return *font_;
  return parent_ != nullptr ? parent_->GetFont() : Font{};
}

void Control::SetAccessibleLabel(const Label& label) {
  SetAccessibleName(label.Caption());
  ShowAccessibleLabel(*this, label);
}

void Control::SetOnClick(Handler handler) { on_click_ = std::move(handler); }

void Control::Click() {
  if (!on_click_) return;
  for (const Control* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return;
  }
  RunHandler([this] { on_click_(this); });
}

void LabelledEdit::SetOnMouseMove(MouseMoveHandler handler) { on_mouse_move_ = std::move(handler); }

void LabelledEdit::MouseMove(int shift, int x, int y) {
  if (!on_mouse_move_) return;
  RunHandler([&] { on_mouse_move_(this, shift, x, y); });
}

// Each kind of control and its defaults

Picture::Picture(Control& parent) : Picture(parent, NewPictureImpl(parent)) {}

Picture::Picture(Control& parent, Impl* impl) : Control(&parent, impl) {}

void Picture::SetPicture(const std::string& asset_name) {
  picture_ = asset_name;
  ShowPicture(*this);
}

void Picture::SetLink(const std::string& name) {
  // A link first, then named: the name may be what first shows the picture to assistive
  // technology.
  ShowAsLink(*this);
  SetAccessibleName(name);
}

Plate::Plate(Control& parent, Size size)
    : Picture(parent, NewPlateImpl(parent, Rect{0, 0, size == Size::Large ? 260 : 160, 26})) {
  SetPicture(size == Size::Large ? "plate_large.bgra" : "plate_small.bgra");
  SetCursor(Cursor::Hand);
}

Label::Label(Control& parent) : Control(&parent, NewLabelImpl(parent)) {}

void Label::SetTransparent(bool transparent) {
  transparent_ = transparent;
  ShowLook(*this);
}

PlateLabel::PlateLabel(Control& parent) : Label(parent) {
  SetTransparent(true);
  SetFont(Font{"Tahora", 13, Color::WindowText(), false});
  SetCursor(Cursor::Hand);
}

LabelledEdit::LabelledEdit(Control& parent) : Control(&parent, NewEditImpl(parent)) {}

ListBox::ListBox(Control& parent) : ListBox(parent, NewListImpl(parent, false)) {}

ListBox::ListBox(Control& parent, Impl* impl) : Control(&parent, impl) { SetColor(Color::Black()); }

CheckListBox::CheckListBox(Control& parent) : ListBox(parent, NewListImpl(parent, true)) {}

CheckBox::CheckBox(Control& parent) : Control(&parent, NewCheckBoxImpl(parent)) { ShowLook(*this); }

PushButton::PushButton(Control& parent) : Control(&parent, NewPushButtonImpl(parent)) {
  // A push button shows its caption in the system's button text colour, whatever its font's.
  ShowLook(*this);
}

Panel::Panel(Control& parent) : Control(&parent, NewPanelImpl(parent)) { SetColor(Color::Black()); }

Bevel::Bevel(Control& parent) : Control(&parent, NewBevelImpl(parent)) {}

void Bevel::SetShape(Shape shape, Style style) {
  shape_ = shape;
  style_ = style;
  ShowShape(*this);
}

Form::Form() : Control(nullptr, NewFormImpl()) {}

Form::Form(Color color, const Font& font) : Form() {
  SetColor(color);
  SetFont(font);
}

// ListBox

void ListBox::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  sorted_ = sorted;
  if (!sorted_ || items_.size() < 2) return;
  // Put the items present in order; the selection stays on its item.
  std::vector<std::pair<std::string, bool>> rows;
  rows.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    rows.emplace_back(std::move(items_[i]), static_cast<int>(i) == item_index_);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return CollateNoCase(a.first, b.first) < 0;
  });
  items_.clear();
  item_index_ = -1;
  Cleared();
  for (auto& [text, selected] : rows) {
    items_.push_back(std::move(text));
    if (selected) item_index_ = Count() - 1;
    ItemInserted(Count() - 1);
  }
  ShowItemIndex();
}

int ListBox::Add(const std::string& text) {
  auto position = items_.end();
  if (sorted_) {
    // After the items equal to it, so that equal items keep the order they came in.
    position = std::upper_bound(
        items_.begin(), items_.end(), text,
        [](const std::string& a, const std::string& b) { return CollateNoCase(a, b) < 0; });
  }
  const int index = static_cast<int>(position - items_.begin());
  items_.insert(position, text);
  if (item_index_ >= index) ++item_index_;
  ItemInserted(index);
  return index;
}

void ListBox::AddAll(std::vector<std::string> texts) {
  if (!sorted_ || !items_.empty()) {
    for (const std::string& text : texts) Add(text);
    return;
  }
  // Equal texts ("Hero" and "hero") keep the order they came in, as they would one by one.
  std::stable_sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    return CollateNoCase(a, b) < 0;
  });
  items_ = std::move(texts);
  ItemsAdded();
}

void ListBox::Clear() {
  items_.clear();
  item_index_ = -1;
  Cleared();
}

void ListBox::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  if (item_index_ == index) {
    item_index_ = -1;
  } else if (item_index_ > index) {
    --item_index_;
  }
  ItemRemoved(index);
}

int ListBox::IndexOf(const std::string& text) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (storage::EqualsNoCase(items_[i], text)) return static_cast<int>(i);
  }
  return -1;
}

void ListBox::SetItemIndex(int index) {
  item_index_ = index >= 0 && index < Count() ? index : -1;
  ShowItemIndex();
}

void ListBox::ClickItem(int index) {
  for (const Control* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return;
  }
  SetItemIndex(index);
  Click();
}

void ListBox::SetOnContextMenu(Handler handler) { on_context_menu_ = std::move(handler); }

void ListBox::ContextMenu(int row, Point at) {
  for (const Control* c = this; c != nullptr; c = c->Parent()) {
    if (!c->Enabled()) return;
  }
  // A list without a menu takes no right-click at all: its row stays, its click handler idle.
  if (!on_context_menu_) return;
  if (row >= Count() || (row < 0 && ItemIndex() < 0)) return;
  if (row >= 0 && context_menu_selects_) ClickItem(row);
  context_menu_row_ = row >= 0 ? row : ItemIndex();
  context_menu_point_ = at;
  if (on_context_menu_) RunHandler([this] { on_context_menu_(this); });
}

// CheckListBox

void CheckListBox::SetChecked(int index, bool checked) {
  checked_.at(static_cast<std::size_t>(index)) = checked ? 1 : 0;
  ShowChecked(index);
}

void CheckListBox::CheckChangedByUser(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(checked_.size())) return;
  checked_[static_cast<std::size_t>(index)] = checked ? 1 : 0;
}

void CheckListBox::ItemInserted(int index) {
  checked_.insert(checked_.begin() + index, 0);
  ListBox::ItemInserted(index);
}

void CheckListBox::ItemRemoved(int index) {
  checked_.erase(checked_.begin() + index);
  ListBox::ItemRemoved(index);
}

void CheckListBox::ItemsAdded() {
  // Only a sorted list merges, and a check list is never sorted; this keeps a mark per item.
  checked_.resize(static_cast<std::size_t>(Count()), 0);
  ListBox::ItemsAdded();
}

void CheckListBox::Cleared() {
  checked_.clear();
  ListBox::Cleared();
}

// Form

Form::~Form() { ForgetCloseRequest(*this); }

void Form::SetOnClose(Handler handler) { on_close_ = std::move(handler); }

void Form::Close() {
  // The close handler first; the window goes only when it ran through.
  if (HandleCloseRequest()) HideClosedForm(*this);
}

bool Form::HandleCloseRequest() {
  // A window that goes because the program ends, or that has already closed, runs nothing.
  if (closed_ || TerminationRequested()) return true;
  // A close asked for by the close handler itself is the one already under way.
  if (closing_) return false;
  closing_ = true;
  close_refused_ = false;
  const bool done = !on_close_ || RunHandler([this] { on_close_(this); });
  closing_ = false;
  // A close handler that failed has been reported; the window stays, with what it holds. So it
  // does when the handler refused the close.
  if (!done || close_refused_) return false;
  closed_ = true;
  FormClosed(*this);
  return true;
}

}  // namespace platform
