// The native Win32 backend: its windows, the messages the user's mouse and keyboard send them,
// the message loop, and the real boxes and file dialog (answered by hooks, as a user would).
#include "platform/win32_backend.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "support/scripted_dialogs.h"

namespace {

using platform::Control;
using platform::Form;

// The Application is made once for the test program (gui_environment.cpp).
platform::Application& App() { return platform::Application::Instance(); }

HWND WindowOf(const Control& control) { return control.impl()->hwnd; }

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// A left click at (x, y) of `window`, as the mouse sends it.
void LeftClick(HWND window, int x, int y) {
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
  SendMessageW(window, WM_LBUTTONUP, 0, At(x, y));
}

class Win32Test : public ::testing::Test {
 protected:
  void TearDown() override {
    App().ProcessEvents();
    App().ResetTermination();
  }
};

// The box or dialog that comes up next on this thread, handed to `act` once it is active. The
// hook goes with the object.
class WhenActivated {
 public:
  explicit WhenActivated(std::function<void(HWND)> act) {
    current_ = this;
    act_ = std::move(act);
    hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
  }
  ~WhenActivated() {
    UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  WhenActivated(const WhenActivated&) = delete;
  WhenActivated& operator=(const WhenActivated&) = delete;
  int activations = 0;

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_ACTIVATE && current_ != nullptr) {
      wchar_t name[64] = {};
      GetClassNameW(reinterpret_cast<HWND>(wparam), name, 64);
      // A dialog box: a message box is one. It is handed on once its own loop runs: at the
      // activation it may not have its texts and buttons yet.
      if (std::wstring(name) == L"#32770") {
        ++current_->activations;
        SetTimer(reinterpret_cast<HWND>(wparam), kActTimer, USER_TIMER_MINIMUM, Act);
      }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
  }
  static void CALLBACK Act(HWND box, UINT, UINT_PTR id, DWORD) {
    KillTimer(box, id);
    if (current_ != nullptr) current_->act_(box);
  }
  static constexpr UINT_PTR kActTimer = 0x7a11;
  static WhenActivated* current_;
  std::function<void(HWND)> act_;
  HHOOK hook_ = nullptr;
};
WhenActivated* WhenActivated::current_ = nullptr;

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return platform::Narrow(text);
}

// Whether two paths name the same place: the same full path, letter case aside.
bool SamePath(const std::string& a, const std::string& b) {
  const auto full = [](const std::string& path) {
    wchar_t buffer[MAX_PATH] = {};
    GetFullPathNameW(platform::Wide(path).c_str(), MAX_PATH, buffer, nullptr);
    std::wstring text = buffer;
    while (text.size() > 3 && text.back() == L'\\') text.pop_back();
    return text;
  };
  return CompareStringOrdinal(full(a).c_str(), -1, full(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A message box's text is its static control 0xFFFF.
std::string BoxText(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

// The window

TEST_F(Win32Test, TheWindowIsAFixedDialogOfItsClientSizeCentredWithoutCaptionButtons) {
  Form form;
  form.SetCaption("Tandrivel v3.0");
  form.SetClientSize(701, 338);
  form.SetFixedDialogFrame();
  form.ShowCentred();
  HWND hwnd = WindowOf(form);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right - client.left, 701);
  EXPECT_EQ(client.bottom - client.top, 338);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  for (const DWORD none : {static_cast<DWORD>(WS_SYSMENU), static_cast<DWORD>(WS_MINIMIZEBOX),
                           static_cast<DWORD>(WS_MAXIMIZEBOX), static_cast<DWORD>(WS_THICKFRAME)}) {
    EXPECT_EQ(style & none, 0u) << std::hex << none;
  }
  EXPECT_NE(ex_style & WS_EX_DLGMODALFRAME, 0u);
  EXPECT_EQ(form.Caption(), "Tandrivel v3.0");
  EXPECT_TRUE(form.IsShown());

  RECT desktop, frame;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  GetWindowRect(hwnd, &frame);
  EXPECT_LE(std::abs((frame.left + frame.right) - (desktop.left + desktop.right)), 1);
  EXPECT_LE(std::abs((frame.top + frame.bottom) - (desktop.top + desktop.bottom)), 1);
  form.SetVisible(false);
}

TEST_F(Win32Test, EveryImageIsReadyToDrawAtTheSizeItIsShownAt) {
  const struct {
    const char* name;
    int width, height;
  } images[] = {{"background.png", 701, 338},
                {"plate_large.png", 260, 26},
                {"plate_large_disabled.png", 260, 26},
                {"plate_small.png", 160, 26},
                {"plate_small_disabled.png", 160, 26},
                {"logo.png", 125, 47},
                {"icon.png", 64, 64},
                {"icon_32.png", 32, 32},
                {"icon_16.png", 16, 16}};
  for (const auto& image : images) {
    SCOPED_TRACE(image.name);
    const platform::ReadyImage& ready = platform::ReadyImageOf(image.name);
    EXPECT_NE(ready.bitmap, nullptr);
    EXPECT_EQ(ready.width, image.width);
    EXPECT_EQ(ready.height, image.height);
  }
  EXPECT_EQ(platform::ReadyImageOf("missing.png").bitmap, nullptr);
}

// Pictures and labels have no window: their parent takes the mouse for them.
TEST_F(Win32Test, PaintedControlsTakeTheClicksOfTheirParent) {
  Form form;
  form.SetClientSize(300, 100);
  platform::Picture logo(form);
  logo.SetBounds(10, 10, 200, 26);
  platform::Label caption(form);
  caption.SetBounds(80, 14, 40, 16);
  caption.SetCaption("Credits");
  std::vector<std::string> clicks;
  logo.SetOnClick([&](Control*) { clicks.push_back("logo"); });
  caption.SetOnClick([&](Control*) { clicks.push_back("caption"); });
  EXPECT_EQ(caption.Caption(), "Credits");
  EXPECT_TRUE(logo.impl()->Painted());
  HWND hwnd = WindowOf(form);

  LeftClick(hwnd, 20, 20);
  LeftClick(hwnd, 90, 20);   // the caption lies over the picture
  LeftClick(hwnd, 250, 80);  // on nothing
  // A press on the picture released outside it is no click.
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(20, 20));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(250, 80));
  // Another button is no click.
  SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, At(20, 20));
  SendMessageW(hwnd, WM_RBUTTONUP, 0, At(20, 20));
  EXPECT_EQ(clicks, (std::vector<std::string>{"logo", "caption"}));

  logo.SetEnabled(false);
  LeftClick(hwnd, 20, 20);
  logo.SetEnabled(true);
  logo.SetVisible(false);
  LeftClick(hwnd, 20, 20);
  EXPECT_EQ(clicks.size(), 2u);
}

// A key pressed on `target` as the program's loop hands it on: through the form's dialog keys
// (Tab, Enter), else to the window; then what it posted (the typed character).
void Press(const Form& form, HWND target, WPARAM key) {
  for (const UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_KEYUP)}) {
    MSG msg{target, message, key, 0, 0, {}};
    if (!IsDialogMessageW(WindowOf(form), &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  App().ProcessEvents();
}

// A plate is a button of its own: Tab reaches it, Space and Enter press it, the mouse too, on its
// caption as well; disabled, none of them does.
TEST_F(Win32Test, APlateIsAButtonTheKeyboardReachesAndPresses) {
  Form form;
  form.SetClientSize(300, 100);
  platform::LabelledEdit field(form);
  field.SetBounds(10, 60, 100, 20);
  platform::Plate plate(form, platform::Plate::Size::Large);
  plate.SetBounds(10, 10, 200, 26);
  plate.SetAccessibleName("Exit");
  platform::PlateLabel caption(form);
  caption.SetBounds(80, 14, 40, 16);
  caption.SetCaption("Exit");
  int clicks = 0;
  plate.SetOnClick([&](Control*) { ++clicks; });
  caption.SetOnClick([&](Control*) { ++clicks; });
  form.SetTabOrder({&field, &plate});
  form.ShowCentred();

  HWND button = WindowOf(plate);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(plate.impl()->Painted());
  EXPECT_EQ(TextOf(button), "Exit");
  EXPECT_NE(GetWindowLongPtrW(button, GWL_STYLE) & WS_TABSTOP, 0);
  RECT at;
  GetWindowRect(button, &at);
  MapWindowPoints(nullptr, WindowOf(form), reinterpret_cast<POINT*>(&at), 2);
  EXPECT_EQ(at.left, 10);
  EXPECT_EQ(at.right - at.left, 200);

  EXPECT_EQ(GetFocus(), WindowOf(field));  // the keyboard starts in the first control
  Press(form, WindowOf(field), VK_TAB);
  EXPECT_EQ(GetFocus(), button);
  Press(form, button, VK_SPACE);
  EXPECT_EQ(clicks, 1);
  Press(form, button, VK_RETURN);
  EXPECT_EQ(clicks, 2);
  LeftClick(button, 5, 5);
  LeftClick(button, 75, 8);  // where the caption shows
  EXPECT_EQ(clicks, 4);

  // The logo is a link: Enter follows it, Space does not.
  platform::Picture logo(form);
  logo.SetBounds(10, 40, 50, 18);
  logo.SetLink("Kelvasto's web page");
  int follows = 0;
  logo.SetOnClick([&](Control*) { ++follows; });
  ASSERT_NE(WindowOf(logo), nullptr);
  EXPECT_NE(GetWindowLongPtrW(WindowOf(logo), GWL_STYLE) & WS_TABSTOP, 0);
  Press(form, WindowOf(logo), VK_SPACE);
  Press(form, WindowOf(logo), VK_RETURN);
  EXPECT_EQ(follows, 1);

  plate.SetEnabled(false);
  caption.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(button));
  Press(form, button, VK_SPACE);
  Press(form, button, VK_RETURN);
  LeftClick(button, 5, 5);
  EXPECT_EQ(clicks, 4);
  form.SetVisible(false);
}

// What a screen reader reads of a window: its accessible object's name, role, state and
// default action, through the accessibility library as a screen reader asks.
struct Read {
  std::string name;
  long role = 0, state = 0;
  std::string action;
};

std::string TextOf(BSTR text) {
  std::string narrow = text != nullptr ? platform::Narrow(text) : std::string();
  SysFreeString(text);
  return narrow;
}

// Whether the accessibility library could hand on the object a window answered with. Wine's
// cannot (it has no type library to marshal IAccessible with, and AccessibleObjectFromWindow
// fails with E_NOINTERFACE); the object is then read as the window made it.
bool marshalled_by_the_system = true;

Read ReadAccessible(HWND window, IAccessible** keep = nullptr) {
  Read read;
  IAccessible* object = nullptr;
  const HRESULT got = AccessibleObjectFromWindow(
      window, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&object));
  if (got == E_NOINTERFACE) {
    marshalled_by_the_system = false;
    // The window answers the question itself...
    EXPECT_GT(SendMessageW(window, WM_GETOBJECT, 0, static_cast<LPARAM>(OBJID_CLIENT)), 0);
    // ... with this object.
    object = platform::AccessibleOf(window);
  }
  if (object == nullptr) {
    ADD_FAILURE() << "no accessible object: " << std::hex << got;
    return read;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR text = nullptr;
  if (object->get_accName(self, &text) == S_OK) read.name = TextOf(text);
  VARIANT value{};
  if (object->get_accRole(self, &value) == S_OK && value.vt == VT_I4) read.role = value.lVal;
  if (object->get_accState(self, &value) == S_OK && value.vt == VT_I4) read.state = value.lVal;
  text = nullptr;
  if (object->get_accDefaultAction(self, &text) == S_OK) read.action = TextOf(text);
  if (keep != nullptr) {
    *keep = object;
  } else {
    object->Release();
  }
  return read;
}

// Every plate is a push button named by its caption, with its press and its disabled state;
// the fields, lists, check box and "..." are named as the program names them.
TEST_F(Win32Test, AScreenReaderReadsEveryControlByItsNameAndAPlateAsAPushButton) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    Form form;
    platform::Plate exit(form, platform::Plate::Size::Large),
        backup(form, platform::Plate::Size::Small);
    exit.SetAccessibleName("Exit");
    backup.SetAccessibleName("Backup character");
    backup.SetEnabled(false);
    platform::LabelledEdit path(form);
    path.SetLabel("Mod Path", platform::LabelledEdit::LabelPosition::Above, 3);
    path.SetText("C:\\Mods\\zeta.mpq");
    platform::ListBox mods(form);
    mods.SetAccessibleName("Mods");
    platform::CheckBox auto_backup(form);
    auto_backup.SetAccessibleName("Auto backup on Mod Activate");
    platform::PushButton browse(form);
    browse.SetCaption("...");
    browse.SetAccessibleName("Browse for the mod file");
    platform::Picture logo(form);
    logo.SetBounds(10, 60, 50, 20);
    logo.SetLink("Kelvasto's web page");
    int presses = 0;
    exit.SetOnClick([&](Control*) { ++presses; });
    form.ShowCentred();

    const struct {
      const char* what;
      const Control& control;
      std::string name;
      bool plate, unavailable;
    } cases[] = {
        {"a plate", exit, "Exit", true, false},
        {"a disabled plate", backup, "Backup character", true, true},
        {"a field, by its caption", path, "Mod Path", false, false},
        {"a list", mods, "Mods", false, false},
        {"a check box", auto_backup, "Auto backup on Mod Activate", false, false},
        {"a \"...\" button", browse, "Browse for the mod file", false, false},
        {"the logo, a link", logo, "Kelvasto's web page", false, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const Read read = ReadAccessible(WindowOf(c.control));
      EXPECT_EQ(read.name, c.name);
      EXPECT_EQ((read.state & STATE_SYSTEM_UNAVAILABLE) != 0, c.unavailable);
      if (c.plate) {
        EXPECT_EQ(read.role, ROLE_SYSTEM_PUSHBUTTON);
        EXPECT_EQ(read.action, "Press");
        EXPECT_NE(read.state & STATE_SYSTEM_FOCUSABLE, 0);
      }
    }
    const Read link = ReadAccessible(WindowOf(logo));
    EXPECT_EQ(link.role, ROLE_SYSTEM_LINK);
    EXPECT_EQ(link.action, "Jump");
    EXPECT_NE(link.state & STATE_SYSTEM_LINKED, 0);

    // The press, as a screen reader's user gives it: once the question is answered.
    IAccessible* object = nullptr;
    ReadAccessible(WindowOf(exit), &object);
    ASSERT_NE(object, nullptr);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_EQ(object->accDoDefaultAction(self), S_OK);
    App().ProcessEvents();
    EXPECT_EQ(presses, 1);
    object->Release();
    form.SetVisible(false);
  }
  CoUninitialize();
  if (!marshalled_by_the_system) {
    std::printf("Note: read without the accessibility library's marshalling, which Wine lacks\n");
  }
}

// A row of a list as a screen reader reads it: its name, role and state.
struct ReadRow {
  std::string name;
  long role = 0;
  bool checked = false;
  bool operator==(const ReadRow&) const = default;
};
void PrintTo(const ReadRow& row, std::ostream* out) {
  *out << row.name << " (role " << row.role << (row.checked ? ", checked)" : ")");
}

std::vector<ReadRow> ReadRows(HWND window) {
  IAccessible* object = nullptr;
  ReadAccessible(window, &object);
  std::vector<ReadRow> rows;
  if (object == nullptr) return rows;
  long count = 0;
  EXPECT_EQ(object->get_accChildCount(&count), S_OK);
  for (long i = 1; i <= count; ++i) {
    VARIANT child{};
    child.vt = VT_I4;
    child.lVal = i;
    ReadRow row;
    BSTR text = nullptr;
    if (object->get_accName(child, &text) == S_OK) row.name = TextOf(text);
    VARIANT value{};
    if (object->get_accRole(child, &value) == S_OK && value.vt == VT_I4) row.role = value.lVal;
    if (object->get_accState(child, &value) == S_OK && value.vt == VT_I4) {
      row.checked = (value.lVal & STATE_SYSTEM_CHECKED) != 0;
    }
    rows.push_back(row);
  }
  object->Release();
  return rows;
}

// The rows of a list are read by their items, and those of a check list as check boxes, which
// can be ticked whether they are or not, ticked or not as the list is.
TEST_F(Win32Test, AScreenReaderReadsARowOfACheckListAsACheckBoxTickedOrNot) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    Form form;
    platform::CheckListBox characters(form);
    characters.SetBounds(10, 10, 150, 60);
    characters.SetAccessibleName("Characters of the game");
    platform::ListBox mods(form);
    mods.SetBounds(10, 80, 150, 40);
    mods.SetAccessibleName("Mods");
    for (const char* name : {"Ashen", "Brakka", "Corvel"}) characters.Add(name);
    characters.SetChecked(1, true);
    mods.Add("zeta");
    form.ShowCentred();

    constexpr long kBox = ROLE_SYSTEM_CHECKBUTTON;
    EXPECT_EQ(ReadRows(WindowOf(characters)),
              (std::vector<ReadRow>{
                  {"Ashen", kBox, false}, {"Brakka", kBox, true}, {"Corvel", kBox, false}}));
    // Ticked by the user (Space on the selected row), the row reads so at once.
    characters.SetItemIndex(0);
    SendMessageW(WindowOf(characters), WM_KEYDOWN, VK_SPACE, 0);
    characters.SetChecked(1, false);
    EXPECT_EQ(ReadRows(WindowOf(characters)),
              (std::vector<ReadRow>{
                  {"Ashen", kBox, true}, {"Brakka", kBox, false}, {"Corvel", kBox, false}}));
    EXPECT_EQ(ReadRows(WindowOf(mods)),
              (std::vector<ReadRow>{{"zeta", ROLE_SYSTEM_LISTITEM, false}}));
    form.SetVisible(false);
  }
  CoUninitialize();
}

// A 32-bit picture of `width` x `height` to draw into, white at first.
struct Canvas {
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  std::vector<std::uint32_t> Pixels() const {
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    return std::vector<std::uint32_t>(p, p + width * height);
  }
  int width, height;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
};

// The plate's window shows what the form shows at its place: the background, the plate and the
// caption over it (a window of its own covers what the form draws there).
TEST_F(Win32Test, APlatesWindowShowsThePlateWithItsCaptionOverTheBackground) {
  Form form;
  form.SetClientSize(300, 60);
  platform::Picture background(form);
  background.SetBounds(0, 0, 300, 60);
  background.SetPicture("background.bgra");
  platform::Plate plate(form, platform::Plate::Size::Large);
  plate.SetBounds(10, 10, 260, 26);
  platform::PlateLabel caption(form);
  caption.SetBounds(110, 14, 40, 16);
  caption.SetCaption("Exit");

  Canvas shown(260, 26);
  SendMessageW(WindowOf(plate), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shown.dc), PRF_CLIENT);
  // The form's own drawing of that place, as it would be without the plate's window.
  Canvas drawn(260, 26);
  SetViewportOrgEx(drawn.dc, -10, -10, nullptr);
  SetBkMode(drawn.dc, TRANSPARENT);
  for (const Control* c :
       {static_cast<const Control*>(&background), static_cast<const Control*>(&plate),
        static_cast<const Control*>(&caption)}) {
    c->impl()->PaintInParent(drawn.dc);
  }
  Canvas bare(260, 26);
  SetViewportOrgEx(bare.dc, -10, -10, nullptr);
  background.impl()->PaintInParent(bare.dc);
  plate.impl()->PaintInParent(bare.dc);

  const std::vector<std::uint32_t> pixels = shown.Pixels();
  EXPECT_EQ(pixels, drawn.Pixels());
  EXPECT_NE(pixels, bare.Pixels()) << "the caption shows";
}

// A control takes the font it is given and keeps it when only its colour changes, its frame
// follows its border, and once the window is on the screen a change marks what it changes for
// painting, the plate that has the keyboard with its focus frame.
TEST_F(Win32Test, ControlsKeepTheirFontAndBorderAndAShownWindowPaintsWhatChanges) {
  Form form;
  form.SetClientSize(300, 110);
  platform::Label label(form);
  label.SetBounds(10, 10, 80, 16);
  label.SetCaption("Before");
  platform::LabelledEdit edit(form);
  edit.SetBounds(10, 40, 100, 20);
  platform::ListBox list(form);
  list.SetBounds(150, 10, 100, 60);
  platform::Plate plate(form, platform::Plate::Size::Large);
  plate.SetBounds(10, 75, 260, 26);

  const platform::Font plain{"MS Sans Serif", 11, platform::Color::Yellow(), false};
  const platform::Font bold{"MS Sans Serif", 11, platform::Color::Yellow(), true};
  const auto font_of = [](const Control& c) {
    return reinterpret_cast<HFONT>(SendMessageW(WindowOf(c), WM_GETFONT, 0, 0));
  };
  edit.SetFont(plain);
  EXPECT_EQ(font_of(edit), platform::FontHandle(plain));
  edit.SetColor(platform::Color::Black());
  EXPECT_EQ(font_of(edit), platform::FontHandle(plain));
  edit.SetFont(bold);
  EXPECT_EQ(font_of(edit), platform::FontHandle(bold));

  const auto framed = [](const Control& c) {
    return (GetWindowLongPtrW(WindowOf(c), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
  };
  for (const bool border : {false, false, true, true, false}) {
    SCOPED_TRACE(border);
    edit.SetBorder(border);
    list.SetBorder(border);
    EXPECT_EQ(framed(edit), border);
    EXPECT_EQ(framed(list), border);
  }

  form.ShowCentred();
  App().ProcessEvents();
  ASSERT_FALSE(GetUpdateRect(WindowOf(form), nullptr, FALSE));
  label.SetCaption("After");
  RECT marked{};
  EXPECT_TRUE(GetUpdateRect(WindowOf(form), &marked, FALSE));
  EXPECT_TRUE(PtInRect(&marked, POINT{20, 15})) << "the label's place";
  App().ProcessEvents();
  edit.SetEnabled(false);
  EXPECT_TRUE(GetUpdateRect(WindowOf(edit), nullptr, FALSE));

  const auto printed = [&plate] {
    Canvas canvas(260, 26);
    SendMessageW(WindowOf(plate), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc), PRF_CLIENT);
    return canvas.Pixels();
  };
  const std::vector<std::uint32_t> without_keyboard = printed();
  SetFocus(WindowOf(plate));
  ASSERT_EQ(GetFocus(), WindowOf(plate));
  EXPECT_NE(printed(), without_keyboard) << "the focus frame";
  SetFocus(WindowOf(list));
  EXPECT_EQ(printed(), without_keyboard);
  form.SetVisible(false);
}

// After a box the keyboard is where it was, not on the form itself.
TEST_F(Win32Test, TheFocusComesBackToItsControlAfterABox) {
  Form form;
  platform::LabelledEdit first(form), second(form);
  first.SetBounds(10, 10, 100, 20);
  second.SetBounds(10, 40, 100, 20);
  form.SetTabOrder({&first, &second});
  form.ShowCentred();
  EXPECT_EQ(GetFocus(), WindowOf(first));
  SetFocus(WindowOf(second));
  WhenActivated answer([](HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); });
  platform::ToolkitDialogs().Message("Mod activated");
  EXPECT_EQ(answer.activations, 1);
  App().ProcessEvents();
  EXPECT_EQ(GetFocus(), WindowOf(second));
  form.SetVisible(false);
}

// A control that has the keyboard and is disabled (the mod's plates, by their own press) or
// hidden hands it on to the next control of the keyboard's order that can take it, past those
// disabled with it, so that Tab and typing go on working without a click.
TEST_F(Win32Test, AFocusedControlThatIsDisabledOrHiddenPassesTheFocusOnInTheKeyboardsOrder) {
  Form form;
  form.SetClientSize(300, 200);
  platform::LabelledEdit field(form);
  field.SetBounds(10, 170, 100, 20);
  platform::Panel panel(form);
  panel.SetBounds(0, 0, 300, 160);
  platform::Plate activate(panel, platform::Plate::Size::Large),
      remove_physically(panel, platform::Plate::Size::Large),
      remove(panel, platform::Plate::Size::Large), run(panel, platform::Plate::Size::Large);
  int top = 5;
  for (platform::Plate* plate : {&activate, &remove_physically, &remove, &run}) {
    plate->SetBounds(10, top, 200, 26);
    top += 30;
  }
  // Its press refreshes the list, which disables the mod's actions, itself among them.
  remove_physically.SetOnClick([&](Control*) {
    for (platform::Plate* plate : {&activate, &remove_physically, &remove}) {
      plate->SetEnabled(false);
    }
  });
  form.SetTabOrder({&field, &activate, &remove_physically, &remove, &run});
  form.ShowCentred();
  ASSERT_EQ(GetFocus(), WindowOf(field));
  Press(form, GetFocus(), VK_TAB);
  Press(form, GetFocus(), VK_TAB);
  ASSERT_EQ(GetFocus(), WindowOf(remove_physically));

  Press(form, GetFocus(), VK_SPACE);
  EXPECT_FALSE(IsWindowEnabled(WindowOf(remove_physically)));
  EXPECT_EQ(GetFocus(), WindowOf(run)) << "the next control that can take the keyboard";
  // The keyboard goes on: Tab goes round to the field, and a letter typed there is its text.
  Press(form, GetFocus(), VK_TAB);
  EXPECT_EQ(GetFocus(), WindowOf(field));
  SendMessageW(GetFocus(), WM_CHAR, 'a', 0);
  EXPECT_EQ(field.Text(), "a");

  // The focus in a panel that is disabled, and in a control that is hidden, goes on too.
  for (platform::Plate* plate : {&activate, &remove_physically, &remove}) plate->SetEnabled(true);
  SetFocus(WindowOf(remove));
  panel.SetEnabled(false);
  EXPECT_EQ(GetFocus(), WindowOf(field));
  panel.SetEnabled(true);
  SetFocus(WindowOf(activate));
  activate.SetVisible(false);
  EXPECT_EQ(GetFocus(), WindowOf(remove_physically));
  // Where no other control can take it, the form keeps it.
  field.SetEnabled(false);
  panel.SetEnabled(false);
  EXPECT_EQ(GetFocus(), WindowOf(form));
  form.SetVisible(false);
}

// The end of the session runs the close step, as Exit does; a cancelled end runs nothing.
TEST_F(Win32Test, TheSessionsEndClosesTheWindowWithItsCloseHandler) {
  Form form;
  form.ShowCentred();
  int closes = 0;
  form.SetOnClose([&](Control*) { ++closes; });
  EXPECT_EQ(SendMessageW(WindowOf(form), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(WindowOf(form), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(form.IsShown());
  SendMessageW(WindowOf(form), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(form.Closed());
  EXPECT_FALSE(form.IsShown());
}

TEST_F(Win32Test, AHintOnAPaintedControlIsATooltipOfItsParent) {
  Form form;
  platform::Picture logo(form);
  logo.SetBounds(5, 5, 50, 20);
  HWND tooltip = platform::TooltipOf(*logo.impl());
  logo.SetHint("Artwork and code");
  ASSERT_NE(tooltip = platform::TooltipOf(*logo.impl()), nullptr);
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  logo.SetHint("Another text");
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
  logo.SetHint("");
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// The messages a tooltip was sent that add, delete or change a tool.
std::vector<UINT>* tool_messages = nullptr;
WNDPROC tooltip_proc = nullptr;
LRESULT CALLBACK WatchTooltip(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (tool_messages != nullptr &&
      (message == TTM_ADDTOOLW || message == TTM_DELTOOLW || message == TTM_UPDATETIPTEXTW)) {
    tool_messages->push_back(message);
  }
  return CallWindowProcW(tooltip_proc, hwnd, message, wparam, lparam);
}

// The field's hint follows its text at every mouse move: a tool deleted and added again at each
// move cancels the tip that was about to show after the mouse rested.
TEST_F(Win32Test, AHintThatFollowsTheMouseKeepsItsToolAndOnlyAChangeUpdatesItsText) {
  Form form;
  platform::LabelledEdit edit(form);
  edit.SetBounds(80, 30, 140, 14);
  edit.SetOnMouseMove([&](Control*, int, int, int) { edit.SetHint(edit.Text()); });
  edit.SetText("C:\\Games\\Diablo II\\Game.exe");
  HWND field = WindowOf(edit);
  SendMessageW(field, WM_MOUSEMOVE, 0, At(3, 4));  // the tooltip comes with the first move
  HWND tooltip = platform::TooltipOf(*edit.impl());
  ASSERT_NE(tooltip, nullptr);
  ASSERT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);

  std::vector<UINT> seen;
  tool_messages = &seen;
  tooltip_proc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchTooltip)));
  for (int x = 4; x < 10; ++x) SendMessageW(field, WM_MOUSEMOVE, 0, At(x, 4));
  EXPECT_EQ(seen, std::vector<UINT>{});
  edit.SetText("D:\\Diablo II\\Diablo II.exe");
  SendMessageW(field, WM_MOUSEMOVE, 0, At(10, 4));
  EXPECT_EQ(seen, std::vector<UINT>{TTM_UPDATETIPTEXTW});
  SetWindowLongPtrW(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(tooltip_proc));
  tool_messages = nullptr;

  wchar_t text[256] = {};
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = WindowOf(form);
  tool.uId = reinterpret_cast<UINT_PTR>(field);
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(platform::Narrow(text), "D:\\Diablo II\\Diablo II.exe");
  EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

// Colours and fonts

TEST_F(Win32Test, FieldsAndListsShowTheirOwnColoursOrTheirParentsAndTheFontsAreThere) {
  Form form;
  form.SetFont(platform::Font{"MS Sans Serif", 11, platform::Color::Rgb(240, 251, 255), false});
  platform::Panel panel(form);
  platform::LabelledEdit editable(form), read_only(panel);
  editable.SetColor(platform::Color::Black());
  editable.SetFont(platform::Font{"MS Sans Serif", 11, platform::Color::Yellow(), false});
  read_only.SetReadOnly(true);
  platform::ListBox list(panel);
  list.SetFont(platform::Font{"MS Sans Serif", 11, platform::Color::Yellow(), false});
  platform::CheckBox box(panel);

  HDC dc = GetDC(nullptr);
  const struct {
    const char* name;
    HWND parent;
    UINT message;
    HWND child;
    COLORREF background, text;
  } cases[] = {
      {"an editable field", WindowOf(form), WM_CTLCOLOREDIT, WindowOf(editable), RGB(0, 0, 0),
       RGB(255, 255, 0)},
      {"a read-only field on a panel: the panel's black, the form's font colour", WindowOf(panel),
       WM_CTLCOLORSTATIC, WindowOf(read_only), RGB(0, 0, 0), RGB(240, 251, 255)},
      {"a list", WindowOf(panel), WM_CTLCOLORLISTBOX, WindowOf(list), RGB(0, 0, 0),
       RGB(255, 255, 0)},
      {"a check box on a panel", WindowOf(panel), WM_CTLCOLORSTATIC, WindowOf(box), RGB(0, 0, 0),
       RGB(240, 251, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        c.parent, c.message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c.child)));
    ASSERT_NE(brush, nullptr);
    LOGBRUSH fill{};
    GetObjectW(brush, sizeof fill, &fill);
    EXPECT_EQ(fill.lbColor, c.background);
    EXPECT_EQ(GetTextColor(dc), c.text);
  }
  ReleaseDC(nullptr, dc);

  // The font a field is given is made in the family asked for, or in its stand-in.
  for (const char* family : {"MS Sans Serif", "Tahora", "Small Fonts"}) {
    SCOPED_TRACE(family);
    HFONT font = platform::FontHandle(platform::Font{family, 13, platform::Color::Black(), false});
    ASSERT_NE(font, nullptr);
    LOGFONTW made{};
    GetObjectW(font, sizeof made, &made);
    const std::string face = platform::Narrow(made.lfFaceName);
    EXPECT_EQ(made.lfHeight, -13);
    if (std::string(family) == "Tahora") {
      EXPECT_EQ(face, "Tahoma");
    }
    // A face drawn at every size, never a raster one that stops at a few (as "MS Sans Serif"
    // and "Small Fonts" are): what the font shows is the face it was made in.
    HDC measure = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(measure, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(measure, &metrics);
    wchar_t shown[LF_FACESIZE] = {};
    GetTextFaceW(measure, LF_FACESIZE, shown);
    SelectObject(measure, old);
    DeleteDC(measure);
    EXPECT_NE(metrics.tmPitchAndFamily & TMPF_TRUETYPE, 0) << face;
    EXPECT_EQ(platform::Narrow(shown), face);
  }
}

// A caption wider than its box (the stand-in font is wider than the one it stands in for) is
// drawn narrowed to fit it, all of it, rather than cut off at the box's edge.
TEST_F(Win32Test, ACaptionWiderThanItsBoxIsNarrowedToFitIt) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = platform::FontHandle(platform::Font{"Tahora", 13, platform::Color::Black(), false});
  const std::wstring text = L"Remove from the list";
  const auto width_in = [&](HFONT f) {
    HGDIOBJ old = SelectObject(dc, f);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    return static_cast<int>(size.cx);
  };
  const int natural = width_in(font);
  EXPECT_EQ(platform::FittedFont(dc, text, font, natural + 1), font);
  LOGFONTW own{};
  GetObjectW(font, sizeof own, &own);
  for (const int box : {natural - 2, natural * 3 / 4, natural / 2}) {
    SCOPED_TRACE(box);
    HFONT fitted = platform::FittedFont(dc, text, font, box);
    ASSERT_NE(fitted, font);
    LOGFONTW narrowed{};
    GetObjectW(fitted, sizeof narrowed, &narrowed);
    // The same face at the same height, its characters narrower.
    EXPECT_EQ(std::wstring(narrowed.lfFaceName), std::wstring(own.lfFaceName));
    EXPECT_EQ(narrowed.lfHeight, own.lfHeight);
    EXPECT_GT(narrowed.lfWidth, 0);
    EXPECT_LE(width_in(fitted), box - 1);
    // Narrowed no more than it takes: a character's width more and it would not fit.
    narrowed.lfWidth += 1;
    HFONT wider = CreateFontIndirectW(&narrowed);
    EXPECT_GT(width_in(wider), box - 1);
    DeleteObject(wider);
  }

  // Painted: the ink ends within the box, and every letter is there. Letters are counted as the
  // runs of ink along the rows, drawn in a box that takes all of the text and in one of half
  // its width: cut off there, half of them would be missing.
  Form form;
  platform::PlateLabel caption(form);
  caption.SetCaption(platform::Narrow(text));
  const int canvas = natural + 20;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), canvas, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  struct Ink {
    int last = -1, runs = 0;
  };
  const auto paint = [&](int box) {
    caption.SetBounds(4, 2, box, 16);
    RECT all{0, 0, canvas, 20};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    caption.impl()->PaintInParent(dc);
    GdiFlush();
    Ink ink;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < 20; ++y) {
      bool before = false;
      for (int x = 0; x < canvas; ++x) {
        const bool dark = (pixels[y * canvas + x] & 0xFFFFFF) != 0xFFFFFF;
        if (dark) ink.last = std::max(ink.last, x);
        if (dark && !before) ++ink.runs;
        before = dark;
      }
    }
    return ink;
  };
  const Ink whole = paint(natural + 10), half = paint(natural / 2);
  EXPECT_LE(half.last, 4 + natural / 2 - 1);
  // (Narrowed, a few thin letters touch: cut off, half of them would be gone.)
  EXPECT_GE(half.runs, whole.runs * 2 / 3);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// Lists

class ListTest : public Win32Test {
 protected:
  ListTest() : list_(form_), checks_(form_) {
    list_.SetBounds(0, 0, 150, 100);
    list_.SetItemHeight(13);
    checks_.SetBounds(0, 100, 150, 100);
    checks_.SetItemHeight(13);
  }
  static LPARAM Row(int row, int x = 40) { return At(x, row * 13 + 6); }

  Form form_;
  platform::ListBox list_;
  platform::CheckListBox checks_;
};

TEST_F(ListTest, TheWindowShowsTheListsOwnOrderNeverItsOwnSorting) {
  list_.SetSorted(true);
  list_.AddAll({"beta", "Alpha", "_first", "Zeta", "alpha 2"});
  list_.Add("Ärger");
  HWND hwnd = WindowOf(list_);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  EXPECT_EQ(style & LBS_SORT, 0u);
  EXPECT_NE(style & LBS_OWNERDRAWFIXED, 0u);
  EXPECT_EQ(SendMessageW(hwnd, LB_GETCOUNT, 0, 0), list_.Count());
  list_.Delete(0);
  list_.SetItemIndex(2);
  EXPECT_EQ(SendMessageW(hwnd, LB_GETCOUNT, 0, 0), list_.Count());
  EXPECT_EQ(SendMessageW(hwnd, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageW(hwnd, LB_GETITEMHEIGHT, 0, 0), 13);
  list_.Clear();
  EXPECT_EQ(SendMessageW(hwnd, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(hwnd, LB_GETCURSEL, 0, 0), LB_ERR);
}

// Typed letters find the row that begins with them. The sequence gives the same rows whether
// the letters count as typed in one go or one by one.
TEST_F(ListTest, TypedLettersSelectTheRowThatBeginsWithThemAndRunTheHandler) {
  list_.AddAll({"Amazon", "Barbarian", "Bard", "necro", "Nemo"});
  std::vector<int> seen;
  list_.SetOnClick([&](Control*) { seen.push_back(list_.ItemIndex()); });
  HWND hwnd = WindowOf(list_);
  const auto type = [&](wchar_t letter) { SendMessageW(hwnd, WM_CHAR, letter, 0); };
  type(L'b');  // Barbarian
  type(L'b');  // the same letter again: Bard
  type(L'n');  // necro, letter case aside
  type(L'e');  // "ne" is necro still, and no row begins with "e": no change
  type(L'z');  // nothing begins with it
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list_.ItemIndex(), 3);
  EXPECT_EQ(SendMessageW(hwnd, LB_GETCURSEL, 0, 0), 3);
}

// Buttons, check box and the keyboard order

TEST_F(Win32Test, ButtonsRunTheirHandlerOnAUserClickOnlyAndTheKeyboardFollowsTheGivenOrder) {
  Form form;
  platform::LabelledEdit first(form), last(form);
  platform::PushButton browse(form);
  platform::Panel panel(form);
  platform::ListBox list(panel);
  platform::CheckBox box(panel);
  browse.SetBounds(10, 10, 40, 20);
  box.SetBounds(10, 40, 13, 14);
  browse.SetCaption("...");
  EXPECT_EQ(browse.Caption(), "...");
  int clicks = 0;
  browse.SetOnClick([&](Control*) { ++clicks; });
  box.SetOnClick([&](Control*) { ++clicks; });

  form.ShowCentred();  // a hidden button takes no click
  SendMessageW(WindowOf(browse), BM_CLICK, 0, 0);
  box.SetChecked(true);
  EXPECT_TRUE(box.Checked());
  EXPECT_EQ(clicks, 1);
  SendMessageW(WindowOf(box), BM_CLICK, 0, 0);
  EXPECT_FALSE(box.Checked());
  EXPECT_EQ(clicks, 2);

  // Where Tab takes the focus from `from`, five times over (with Shift held, back).
  const auto tabs = [&](const Control& from, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SetFocus(WindowOf(from));
    std::vector<HWND> order{GetFocus()};
    for (int i = 0; i < 5; ++i) {
      Press(form, GetFocus(), VK_TAB);
      order.push_back(GetFocus());
    }
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    return order;
  };
  form.SetTabOrder({&first, &browse, &list, &box, &last});
  EXPECT_EQ(tabs(first, false),
            (std::vector<HWND>{WindowOf(first), WindowOf(browse), WindowOf(list), WindowOf(box),
                               WindowOf(last), WindowOf(first)}));
  // The order given, even where it goes in and out of a panel, both ways round.
  form.SetTabOrder({&first, &list, &browse, &box, &last});
  EXPECT_EQ(tabs(first, false),
            (std::vector<HWND>{WindowOf(first), WindowOf(list), WindowOf(browse), WindowOf(box),
                               WindowOf(last), WindowOf(first)}));
  EXPECT_EQ(tabs(first, true),
            (std::vector<HWND>{WindowOf(first), WindowOf(last), WindowOf(box), WindowOf(browse),
                               WindowOf(list), WindowOf(first)}));
  form.SetVisible(false);
}

// Closing and the message loop

TEST_F(Win32Test, ASystemCloseRunsTheCloseHandlerOnceAndAFailingOneKeepsTheWindow) {
  platform::ScriptedDialogs dialogs;
  Form form;
  form.ShowCentred();
  bool fail = true;
  int runs = 0;
  form.SetOnClose([&](Control*) {
    ++runs;
    if (fail) throw std::runtime_error("Cannot write the settings");
  });
  SendMessageW(WindowOf(form), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form.IsShown());
  EXPECT_FALSE(form.Closed());
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{"Cannot write the settings"});
  fail = false;
  SendMessageW(WindowOf(form), WM_CLOSE, 0, 0);
  EXPECT_FALSE(form.IsShown());
  EXPECT_TRUE(form.Closed());
  SendMessageW(WindowOf(form), WM_CLOSE, 0, 0);
  EXPECT_EQ(runs, 2);
}

// Posts a click of `button` to the loop, as the user's click comes.
void PostClick(const Form& form, const platform::PushButton& button) {
  PostMessageW(WindowOf(form), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
               reinterpret_cast<LPARAM>(WindowOf(button)));
}

TEST_F(Win32Test, ClosingTheMainWindowEndsTheLoop) {
  Form form;
  platform::PushButton exit(form);
  int closes = 0;
  form.SetOnClose([&](Control*) { ++closes; });
  exit.SetOnClick([&](Control*) { form.Close(); });
  PostClick(form, exit);
  EXPECT_EQ(App().Run(form), 0);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form.IsShown());
}

// The taskbar shows the program by the application's title: the main window, with a caption of
// its own, is owned by the window that has the button, shown while the loop runs.
TEST_F(Win32Test, TheTaskbarButtonReadsTheApplicationsTitle) {
  Form form;
  form.SetCaption("Tandrivel v3.0");
  platform::PushButton exit(form);
  exit.SetOnClick([&](Control*) { form.Close(); });
  struct Seen {
    std::string title;
    bool shown = false, tool_window = true, owned = true, form_owned = false;
  } seen;
  form.SetOnClose([&](Control*) {
    HWND button = platform::ApplicationWindow();
    ASSERT_NE(button, nullptr);
    seen.title = TextOf(button);
    seen.shown = IsWindowVisible(button) != FALSE;
    seen.tool_window = (GetWindowLongPtrW(button, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    seen.owned = GetWindow(button, GW_OWNER) != nullptr;
    seen.form_owned = GetWindow(WindowOf(form), GW_OWNER) == button;
  });
  PostClick(form, exit);
  App().Run(form);
  EXPECT_EQ(seen.title, "Tandrivel");
  EXPECT_TRUE(seen.shown);
  EXPECT_FALSE(seen.tool_window);
  EXPECT_FALSE(seen.owned);
  EXPECT_TRUE(seen.form_owned);
  EXPECT_EQ(form.Caption(), "Tandrivel v3.0");
  EXPECT_FALSE(IsWindowVisible(platform::ApplicationWindow()));
}

// A termination request ends the loop only when control is back in it: the boxes shown after
// it still wait for their answer, with their text and the application's title.
TEST_F(Win32Test, MessagesAfterATerminationRequestWaitForTheirAnswer) {
  Form form;
  platform::PushButton refresh(form);
  int closes = 0;
  form.SetOnClose([&](Control*) { ++closes; });
  std::vector<std::string> answered;
  refresh.SetOnClick([&](Control*) {
    App().Terminate();
    platform::Dialogs().Message("File of Zeta mod was not found.\r\nPlease restart program.");
    platform::Dialogs().Message("Second");
    answered.push_back("both answered");
  });
  std::vector<std::pair<std::string, std::string>> boxes;
  WhenActivated answer([&](HWND box) {
    boxes.emplace_back(TextOf(box), BoxText(box));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  PostClick(form, refresh);
  App().Run(form);
  EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{
                       {"Tandrivel", "File of Zeta mod was not found.\r\nPlease restart program."},
                       {"Tandrivel", "Second"}}));
  EXPECT_EQ(answered, std::vector<std::string>{"both answered"});
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(form.IsShown());
}

// Dialogs

TEST_F(Win32Test, TheQuestionHasItsOwnTitleAndNoAsItsDefaultAnswer) {
  for (const int answer : {IDYES, IDNO, IDCANCEL}) {
    SCOPED_TRACE(answer);
    std::string caption, text;
    bool no_is_default = false;
    WhenActivated hook([&](HWND box) {
      caption = TextOf(box);
      text = BoxText(box);
      // The default button is the one Enter presses. (Which window has the focus depends on
      // which program is in front, so that is not looked at.)
      no_is_default =
          (GetWindowLongPtrW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON) != 0 &&
          (GetWindowLongPtrW(GetDlgItem(box, IDYES), GWL_STYLE) & BS_DEFPUSHBUTTON) == 0;
      PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(answer == IDCANCEL ? IDNO : answer), 0);
    });
    const bool yes = platform::ToolkitDialogs().AskYesNo(
        "Are you sure to delete specified mod file?", "Delete patch file");
    EXPECT_EQ(yes, answer == IDYES);
    EXPECT_EQ(caption, "Delete patch file");
    EXPECT_EQ(text, "Are you sure to delete specified mod file?");
    EXPECT_TRUE(no_is_default);
  }
}

TEST_F(Win32Test, AQuestionMayHaveYesAsItsDefaultAnswer) {
  bool yes_is_default = false;
  WhenActivated hook([&](HWND box) {
    yes_is_default =
        (GetWindowLongPtrW(GetDlgItem(box, IDYES), GWL_STYLE) & BS_DEFPUSHBUTTON) != 0 &&
        (GetWindowLongPtrW(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON) == 0;
    PostMessageW(box, WM_COMMAND, IDNO, 0);
  });
  EXPECT_FALSE(
      platform::ToolkitDialogs().AskYesNo("Use it?", "Reserve copy", platform::YesNoDefault::kYes));
  EXPECT_TRUE(yes_is_default);
}

// The file dialog, answered from its hook once it is up (as Wine's own tests answer it).
struct FileDialogScript {
  std::wstring choose;  // the file name to type, "" to cancel
  std::string title, folder;
  std::vector<std::string> filters;
  std::string name;  // the name the dialog had ready
};
FileDialogScript* script = nullptr;

UINT_PTR CALLBACK AnswerFileDialog(HWND child, UINT message, WPARAM, LPARAM lparam) {
  if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lparam)->code != CDN_INITDONE) {
    return 0;
  }
  HWND dialog = GetParent(child);
  script->title = TextOf(dialog);
  wchar_t folder[MAX_PATH] = {};
  SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
  script->folder = platform::Narrow(folder);
  wchar_t name[MAX_PATH] = {};
  SendMessageW(dialog, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(name));
  script->name = platform::Narrow(name);
  HWND types = GetDlgItem(dialog, cmb1);
  const auto count = SendMessageW(types, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t item[256] = {};
    SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    script->filters.push_back(platform::Narrow(item));
  }
  if (script->choose.empty()) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  } else {
    SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13,
                 reinterpret_cast<LPARAM>(script->choose.c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  }
  return 0;
}

TEST_F(Win32Test, TheFileDialogHasItsTitleFiltersAndStartFolderAndGivesTheChosenFile) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder =
      std::filesystem::path(temp) / ("tandrivel dialog " + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(folder / "game");
  std::ofstream(folder / "game" / "Game.exe") << "game";
  const std::string game = platform::Narrow((folder / "game").wstring());
  platform::SetFileDialogHook(AnswerFileDialog);

  FileDialogScript chosen{L"Game.exe", {}, {}, {}, {}};
  script = &chosen;
  const std::optional<std::string> file = platform::ToolkitDialogs().OpenFile(
      {"Show the file that starts the game", "Exe files|*.exe|All files|*.*", game, ""});
  EXPECT_EQ(chosen.title, "Show the file that starts the game");
  EXPECT_EQ(chosen.filters, (std::vector<std::string>{"Exe files", "All files"}));
  EXPECT_TRUE(SamePath(chosen.folder, game)) << chosen.folder;
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(SamePath(*file, game + "\\Game.exe")) << *file;

  FileDialogScript cancelled{L"", {}, {}, {}, {}};
  script = &cancelled;
  EXPECT_FALSE(platform::ToolkitDialogs()
                   .OpenFile({"Show mod file (e.g. patch_d2.mpq)",
                              "Diablo 2 mod file (*.mpq)|*.mpq", "", game + "\\Game.exe"})
                   .has_value());
  EXPECT_EQ(cancelled.filters, std::vector<std::string>{"Diablo 2 mod file (*.mpq)"});
  EXPECT_TRUE(SamePath(cancelled.folder, game)) << cancelled.folder;

  platform::SetFileDialogHook(nullptr);
  script = nullptr;
  std::filesystem::remove_all(folder);
}

TEST(DialogStartWithin, TheDialogGetsAFolderAndANameThatFitOrNone) {
  const std::string folder_250 = "C:\\" + std::string(246, 'd');  // 250 characters
  const struct {
    const char* name;
    platform::DialogStart given, expected;
  } cases[] = {
      {"a folder and a name", {"C:\\Games", "Patch_D2.mpq"}, {"C:\\Games", "Patch_D2.mpq"}},
      {"a whole path as the name: its folder, and the name alone",
       {"C:\\Elsewhere", "C:\\Games\\Diablo II\\Game.exe"},
       {"C:\\Games\\Diablo II", "Game.exe"}},
      {"the root keeps its separator", {"", "C:\\Game.exe"}, {"C:\\", "Game.exe"}},
      {"a long path that fits", {"", folder_250 + "\\m.mpq"}, {folder_250, "m.mpq"}},
      {"a folder and name too long together: no folder",
       {"", folder_250 + "\\long name of a mod.mpq"},
       {"", "long name of a mod.mpq"}},
      {"a name too long on its own: nothing", {"", std::string(300, 'n')}, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::DialogStart start = platform::DialogStartWithin(c.given, MAX_PATH);
    EXPECT_EQ(start.folder, c.expected.folder);
    EXPECT_EQ(start.file, c.expected.file);
  }
}

// Deletes a folder and what it holds; `folder` in the "\\?\" form, which has no length limit.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTree(folder + L"\\" + name);
      } else {
        DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

// A path longer than the dialog takes, in the mod path field, once crashed the dialog.
TEST_F(Win32Test, TheFileDialogOpensOnALongPathInItsFolderOrWhereItStartsByItself) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path base =
      std::filesystem::path(temp) / ("tandrivel long " + std::to_string(GetCurrentProcessId()));
  for (const std::size_t length : {257u, 300u}) {
    SCOPED_TRACE(length);
    // Folders of up to 50 characters down to a file that makes the path `length` long; the last
    // folder has one character at least, whatever the length of the temporary folder's path.
    std::filesystem::path folder = base;
    const auto rest = [&] { return length - folder.wstring().size() - 1 - 1 - 5; };
    while (rest() > 50) folder /= std::wstring(std::min<std::size_t>(50, rest() - 2), L'f');
    folder /= std::wstring(rest(), L'g');
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / L"m.mpq";
    ASSERT_EQ(file.wstring().size(), length);
    std::ofstream(file) << "mod";
    platform::SetFileDialogHook(AnswerFileDialog);
    FileDialogScript cancelled{L"", {}, {}, {}, {}};
    script = &cancelled;
    const std::string path = platform::Narrow(file.wstring());
    EXPECT_FALSE(platform::ToolkitDialogs()
                     .OpenFile({"Show mod file (e.g. patch_d2.mpq)",
                                "Diablo 2 mod file (*.mpq)|*.mpq", path, ""})
                     .has_value());
    EXPECT_EQ(cancelled.title, "Show mod file (e.g. patch_d2.mpq)");
    EXPECT_EQ(cancelled.name, "m.mpq");
    if (length < MAX_PATH) {
      EXPECT_TRUE(SamePath(cancelled.folder, platform::Narrow(folder.wstring())))
          << cancelled.folder;
    } else {
      EXPECT_FALSE(cancelled.folder.empty());  // a folder of the dialog's own choice
    }
    platform::SetFileDialogHook(nullptr);
    script = nullptr;
  }
  RemoveTree(L"\\\\?\\" + base.wstring());
  EXPECT_FALSE(std::filesystem::exists(base));
}

TEST(WindowsFilter, EveryFilterIsADescriptionAndItsPatternsEndedTwice) {
  using namespace std::string_literals;
  EXPECT_EQ(platform::WindowsFilter("Diablo 2 mod file (*.mpq)|*.mpq"),
            L"Diablo 2 mod file (*.mpq)\0*.mpq\0\0"s);
  EXPECT_EQ(platform::WindowsFilter("Archives|*.mpq; *.zip|Exe files|*.exe"),
            L"Archives\0*.mpq;*.zip\0Exe files\0*.exe\0\0"s);
  EXPECT_EQ(platform::WindowsFilter("|*.txt"), L"*.txt\0*.txt\0\0"s);
  EXPECT_EQ(platform::WindowsFilter(""), L""s);
}

}  // namespace
