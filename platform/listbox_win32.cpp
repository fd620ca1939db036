// The lists on the native Win32 API: owner-drawn LISTBOXes that show the ListBox's own items, with
// check boxes, type-ahead and the context menu.
#include "platform/win32_backend.h"

#include <algorithm>
#include <string>

#include "platform/backend.h"

namespace platform {

namespace {

// Owner-drawn rows read straight from the ListBox's texts and check marks: the window holds one
// empty row per item and no text, so the order is always the program's own.
struct ListImpl : Control::Impl {
  ListBox* List() const { return static_cast<ListBox*>(owner); }

  // The rows' height on the screen.
  int RowHeight() const { return std::max(1, Scaled(item_height, DpiOf(*this))); }
  int BoxWidth() const { return checkable ? RowHeight() + Scaled(2, DpiOf(*this)) : 0; }

  void DpiChanged() override {
    if (hwnd != nullptr) SendMessageW(hwnd, LB_SETITEMHEIGHT, 0, RowHeight());
  }

  bool ParentMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    if (message == WM_CTLCOLORLISTBOX) {
      result = ColourAnswer(*this, wparam);
      return true;
    }
    if (message != WM_DRAWITEM) return false;
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    const ListBox* list = List();
    result = TRUE;
    if (item->itemID == static_cast<UINT>(-1) || static_cast<int>(item->itemID) >= list->Count()) {
      return true;
    }
    const int index = static_cast<int>(item->itemID);
    HDC dc = item->hDC;
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const Font font = list->GetFont();
    FillColour(dc, item->rcItem,
               selected ? GetSysColor(COLOR_HIGHLIGHT) : ToColorRef(list->GetColor()));
    RECT text_area = item->rcItem;
    if (checkable) {
      // The box in light colours, so that it shows on the black list.
      const int dpi = DpiOf(*this);
      const int side = std::min(RowHeight() - Scaled(2, dpi), Scaled(11, dpi));
      const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - side) / 2;
      RECT box{item->rcItem.left + 1, top, item->rcItem.left + 1 + side, top + side};
      UINT state = DFCS_BUTTONCHECK | DFCS_FLAT;
      if (static_cast<const CheckListBox*>(list)->Checked(index)) state |= DFCS_CHECKED;
      DrawFrameControl(dc, &box, DFC_BUTTON, state);
      text_area.left += BoxWidth();
    }
    text_area.left += Scaled(2, DpiOf(*this));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, !EffectivelyEnabled(*this) ? GetSysColor(COLOR_GRAYTEXT)
                     : selected                 ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                : ToColorRef(font.color));
    DrawLine(dc, Wide(list->Item(index)), FontHandle(font, DpiOf(*this)), text_area,
             DT_LEFT | DT_VCENTER);
    if ((item->itemState & ODS_FOCUS) != 0) DrawFocusRect(dc, &item->rcItem);
    return true;
  }

  // The row at a point of the list's window, -1 below the last row.
  int RowAt(LPARAM lparam) const {
    const LRESULT hit = SendMessageW(hwnd, LB_ITEMFROMPOINT, 0, lparam);
    if (HIWORD(hit) != 0) return -1;
    const int row = static_cast<int>(LOWORD(hit));
    return row < List()->Count() ? row : -1;
  }

  int ShownSelection() const {
    const LRESULT index = SendMessageW(hwnd, LB_GETCURSEL, 0, 0);
    return index == LB_ERR ? -1 : static_cast<int>(index);
  }

  void Toggle(int row) {
    auto* list = static_cast<CheckListBox*>(owner);
    if (row < 0 || row >= list->Count()) return;
    list->CheckChangedByUser(row, !list->Checked(row));
    RECT area;
    if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&area)) != LB_ERR) {
      InvalidateRect(hwnd, &area, FALSE);
    }
  }

  // The selection a handler reads is always the one the list shows: every change the user
  // makes runs the click handler once, and so does a left click on a row.
  void UserSelected() {
    ListBox* list = List();
    list->SelectionChangedByUser(ShownSelection());
    list->Click();
  }

  bool OwnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override {
    switch (message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        const int row = RowAt(lparam);
        if (row < 0) {
          // Below the last row there is nothing to select: the selection stays as it is.
          SetFocus(hwnd);
          pressed_on_row = false;
          result = 0;
          return true;
        }
        pressed_on_row = true;
        if (checkable && static_cast<short>(LOWORD(lparam)) < BoxWidth()) Toggle(row);
        return false;
      }
      case WM_LBUTTONUP: {
        const int before = List()->ItemIndex();
        result = CallClassProc(hwnd, message, wparam, lparam);
        const bool clicked = pressed_on_row;
        pressed_on_row = false;
        if (owner != nullptr && (clicked || ShownSelection() != before)) UserSelected();
        return true;
      }
      case WM_KEYDOWN: {
        if (checkable && wparam == VK_SPACE) {
          Toggle(ShownSelection());
          result = 0;
          return true;
        }
        const int before = ShownSelection();
        result = CallClassProc(hwnd, message, wparam, lparam);
        if (owner != nullptr && ShownSelection() != before) UserSelected();
        return true;
      }
      case WM_CHAR:
        if (checkable && wparam == L' ') {
          result = 0;
          return true;
        }
        if (wparam < L' ' || owner == nullptr) return false;
        TypeAhead(static_cast<wchar_t>(wparam), GetMessageTime());
        result = 0;
        return true;
      case WM_CONTEXTMENU:
        result = 0;
        if (owner != nullptr) AskForContextMenu(lparam);
        return true;
      default:
        return false;
    }
  }

  // Whether the row's text begins with `prefix`, letter case aside.
  bool RowBeginsWith(int row, const std::wstring& prefix) const {
    const std::wstring text = Wide(List()->Item(row));
    return text.size() >= prefix.size() &&
           CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
  }

  // The first row from `from` on (going round) that begins with `prefix`, -1 for none.
  int FindFrom(int from, const std::wstring& prefix) const {
    const int count = List()->Count();
    for (int k = 0; k < count; ++k) {
      const int row = (std::max(0, from) + k) % count;
      if (RowBeginsWith(row, prefix)) return row;
    }
    return -1;
  }

  // Type-ahead, as on the other desktop: letters typed in quick succession find the row that
  // begins with them; the same letter again goes on to the next row that begins with it; a
  // letter that makes no row's beginning starts the search again with itself.
  void TypeAhead(wchar_t letter, LONG time) {
    if (List()->Count() == 0) return;
    if (typed.empty() || time - typed_at > kTypeAheadMs || time < typed_at) typed.clear();
    typed_at = time;
    typed += letter;
    const int current = ShownSelection();
    const bool repeated = typed.find_first_not_of(typed[0]) == std::wstring::npos;
    int row = -1;
    if (repeated) {
      row = FindFrom(current + 1, typed.substr(0, 1));
    } else {
      row = FindFrom(current, typed);
      if (row < 0) {
        typed.assign(1, letter);
        row = FindFrom(current + 1, typed);
      }
    }
    if (row < 0 || row == current) return;
    SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    UserSelected();
  }

  static constexpr LONG kTypeAheadMs = 1000;
  std::wstring typed;
  LONG typed_at = 0;

  // A right-click on a row (at a point of the screen), or the menu key or Shift+F10 (-1, -1):
  // the system's request for the context menu.
  void AskForContextMenu(LPARAM lparam) {
    const int x = static_cast<short>(LOWORD(lparam));
    const int y = static_cast<short>(HIWORD(lparam));
    if (x == -1 && y == -1) {
      RECT area{};
      const int row = ShownSelection();
      if (row >= 0) {
        SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&area));
      }
      const int dpi = DpiOf(*this);
      List()->ContextMenu(-1, Point{Unscaled(area.left, dpi), Unscaled(area.bottom, dpi)});
      return;
    }
    POINT at{x, y};
    ScreenToClient(hwnd, &at);
    const int row = RowAt(MAKELPARAM(at.x, at.y));
    if (row < 0) return;
    SetFocus(hwnd);
    const int dpi = DpiOf(*this);
    List()->ContextMenu(row, Point{Unscaled(at.x, dpi), Unscaled(at.y, dpi)});
  }

  bool checkable = false;
  int item_height = kDefaultItemHeight;
  bool pressed_on_row = false;
};

ListImpl* ListOf(const Control& list) { return static_cast<ListImpl*>(list.impl()); }

}  // namespace

Control::Impl* NewListImpl(Control& parent, bool checkable) {
  auto* impl = new ListImpl;
  impl->checkable = checkable;
  Attach(*impl, parent);
  // No LBS_SORT: the list's own order (case-insensitive, kept by the ListBox) is the one shown;
  // the window's would follow the locale's word order.
  impl->hwnd = MakeChildWindow(
      *impl, L"LISTBOX",
      WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_NOINTEGRALHEIGHT,
      WS_EX_CLIENTEDGE);
  impl->DpiChanged();
  return impl;
}

void ListBox::SetItemHeight(int pixels) {
  ListImpl* impl = ListOf(*this);
  impl->item_height = std::max(1, pixels);
  if (impl->hwnd != nullptr) {
    SendMessageW(impl->hwnd, LB_SETITEMHEIGHT, 0, impl->RowHeight());
    Repaint(impl->hwnd, nullptr, TRUE);
  }
}

void ListBox::SetBorder(bool border) {
  if (HWND hwnd = impl()->hwnd) SetExStyle(hwnd, WS_EX_CLIENTEDGE, border);
}

void ListBox::ItemInserted(int index) {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, LB_INSERTSTRING, static_cast<WPARAM>(index), 0);
    ShowItemIndex();
  }
}

void ListBox::ItemRemoved(int index) {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    ShowItemIndex();
  }
}

void ListBox::Cleared() {
  if (HWND hwnd = impl()->hwnd) SendMessageW(hwnd, LB_RESETCONTENT, 0, 0);
}

void ListBox::ItemsAdded() {
  HWND hwnd = impl()->hwnd;
  if (hwnd == nullptr) return;
  // The rows hold nothing of their own, so the whole list is its number of rows.
  SendMessageW(hwnd, WM_SETREDRAW, FALSE, 0);
  const int shown = static_cast<int>(SendMessageW(hwnd, LB_GETCOUNT, 0, 0));
  SendMessageW(hwnd, LB_INITSTORAGE, static_cast<WPARAM>(std::max(0, Count() - shown)), 0);
  for (int i = shown; i < Count(); ++i) SendMessageW(hwnd, LB_ADDSTRING, 0, 0);
  SendMessageW(hwnd, WM_SETREDRAW, TRUE, 0);
  ShowItemIndex();
  InvalidateRect(hwnd, nullptr, TRUE);
}

void ListBox::ShowItemIndex() {
  if (HWND hwnd = impl()->hwnd) {
    SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(item_index_), 0);
    InvalidateRect(hwnd, nullptr, FALSE);
  }
}

void CheckListBox::ShowChecked(int index) {
  HWND hwnd = impl()->hwnd;
  if (hwnd == nullptr) return;
  RECT area;
  if (SendMessageW(hwnd, LB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&area)) != LB_ERR) {
    InvalidateRect(hwnd, &area, FALSE);
  }
}

}  // namespace platform
