// The window on screens of 96, 120, 144 and 192 DPI. The system's DPI ("LogPixels" in the
// registry) is read when a process starts: the test sets it for each screen, runs itself again
// for the tests of that screen, waits for that run and puts the setting back as it was.
#include "platform/win32_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/window_fixture.h"

namespace {

using platform::Control;
using platform::Rect;

// The DPI this run is for, 0 in the run that starts the others.
int RunDpi() {
  const char* dpi = std::getenv("TANDRIVEL_TEST_DPI");
  return dpi != nullptr ? std::atoi(dpi) : 0;
}

// A "LogPixels" value set while the object lives, then put back (or removed) as it was.
class LogPixels {
 public:
  LogPixels(HKEY root, const wchar_t* path) {
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key_, L"LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD) {
      before_ = value;
    }
  }
  LogPixels(const LogPixels&) = delete;
  LogPixels& operator=(const LogPixels&) = delete;
  ~LogPixels() {
    if (key_ == nullptr) return;
    if (before_) {
      Write(*before_);
    } else {
      RegDeleteValueW(key_, L"LogPixels");
    }
    RegCloseKey(key_);
  }
  bool Write(DWORD dpi) {
    return key_ != nullptr &&
           RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                          sizeof dpi) == ERROR_SUCCESS;
  }

 private:
  HKEY key_ = nullptr;
  std::optional<DWORD> before_;
};

// Runs this program again with the tests of one screen; their exit code.
DWORD RunOnScreen(int dpi) {
  wchar_t exe[MAX_PATH]{};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=OnScreen*";
  SetEnvironmentVariableW(L"TANDRIVEL_TEST_DPI", std::to_wstring(dpi).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableW(L"TANDRIVEL_TEST_DPI", nullptr);
  if (!started) return 1000 + GetLastError();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(Win32Dpi, TheWindowOnEveryScreen) {
  if (RunDpi() != 0) GTEST_SKIP() << "a run for one screen";
  LogPixels desktop(HKEY_CURRENT_USER, L"Control Panel\\Desktop");
  LogPixels fonts(HKEY_LOCAL_MACHINE,
                  L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts");
  for (int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    ASSERT_TRUE(desktop.Write(static_cast<DWORD>(dpi)));
    ASSERT_TRUE(fonts.Write(static_cast<DWORD>(dpi)));
    EXPECT_EQ(RunOnScreen(dpi), 0u) << "the run's failures are above";
  }
}

// A setting of the program's manifest as the system reads it for this process, which carries
// the same manifest; empty when it has none.
std::wstring ManifestSetting(const wchar_t* schema, const wchar_t* name) {
  wchar_t value[64]{};
  SIZE_T written = 0;
  if (!QueryActCtxSettingsW(0, nullptr, schema, name, value, 64, &written)) return {};
  return value;
}

TEST(Win32Dpi, TheManifestAsksForEachMonitorsDpi) {
  if (RunDpi() != 0) GTEST_SKIP() << "a run for one screen";
  EXPECT_EQ(
      ManifestSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
      L"PerMonitorV2, PerMonitor");
  // What systems before Windows 10 read.
  EXPECT_EQ(ManifestSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true/pm");
}

// The tests of one screen, in the run for it.
class OnScreen : public WindowTest {
 protected:
  void SetUp() override {
    if (RunDpi() == 0) GTEST_SKIP() << "run for each screen by Win32Dpi";
  }
};

// Every control of the form, with the window or drawing it lies in.
void ForEach(Control::Impl& impl, const std::function<void(Control::Impl&)>& visit) {
  for (Control::Impl* child : impl.children) {
    visit(*child);
    ForEach(*child, visit);
  }
}

std::string Where(const RECT& r) {
  return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Pixels of the layout (96 DPI) on a screen of `dpi`, rounded to the nearest.
int Px(int pixels, int dpi) { return static_cast<int>(std::lround(pixels * dpi / 96.0)); }

// A rectangle of the layout on a screen of `dpi`: each edge where its pixel lies there.
RECT Px(const Rect& r, int dpi) {
  return {Px(r.left, dpi), Px(r.top, dpi), Px(r.left + r.width, dpi), Px(r.top + r.height, dpi)};
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

SIZE TextSize(const std::string& text, const platform::Font& font, int dpi) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, platform::FontHandle(font, dpi));
  const std::wstring wide = platform::Wide(text);
  SIZE size{};
  GetTextExtentPoint32W(screen, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return size;
}

// The form's client area is its layout's size on a screen of `dpi`, and every control lies where
// its bounds put it there, in a font made for it, inside its panel.
void ExpectLaidOutFor(Tfrm_main& win, int dpi) {
  HWND form = win.impl()->hwnd;
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(platform::DpiOf(*win.impl()), dpi);
  RECT client{};
  GetClientRect(form, &client);
  const Rect layout = win.Bounds();
  EXPECT_EQ(client.right, Px(layout.width, dpi));
  EXPECT_EQ(client.bottom, Px(layout.height, dpi));
  int checked = 0;
  ForEach(*win.impl(), [&](Control::Impl& impl) {
    HWND parent = platform::ParentWindowOf(impl);
    ASSERT_NE(parent, nullptr);
    RECT room{};
    GetClientRect(parent, &room);
    const RECT expected = Px(impl.bounds, dpi);
    RECT at = expected;
    if (impl.hwnd != nullptr) {
      // Where the window really is in its parent.
      GetWindowRect(impl.hwnd, &at);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&at), 2);
      EXPECT_TRUE(EqualRect(&at, &expected) != FALSE)
          << impl.accessible_name << " at " << Where(at) << ", not " << Where(expected);
      if (auto* font = reinterpret_cast<HFONT>(SendMessageW(impl.hwnd, WM_GETFONT, 0, 0))) {
        LOGFONTW shown{};
        GetObjectW(font, sizeof shown, &shown);
        // Its letters as high as the layout's on this screen, rounded down: no wider than the
        // box scaled with them.
        const double height = impl.owner->GetFont().pixel_height * dpi / 96.0;
        EXPECT_LE(-shown.lfHeight, height) << impl.accessible_name;
        EXPECT_GT(-shown.lfHeight, height - 1) << impl.accessible_name;
      }
    }
    EXPECT_TRUE(Inside(at, room)) << impl.accessible_name << " at " << Where(at) << " in "
                                  << Where(room);
    ++checked;
  });
  EXPECT_GT(checked, 30);
}

TEST_F(OnScreen, EveryControlLiesInsideItsPanelAtItsPlace) {
  Tfrm_main& win = Start();
  ExpectLaidOutFor(win, RunDpi());
}

TEST_F(OnScreen, AScreenOfAnotherDpiRescalesTheWindow) {
  Tfrm_main& win = Start();
  HWND form = win.impl()->hwnd;
  const int other = RunDpi() == 96 ? 144 : 96;
  // As the system says it when the window moves to such a screen: the DPI and the place it
  // suggests there.
  RECT frame{};
  GetWindowRect(form, &frame);
  const RECT suggested{frame.left + 10, frame.top + 20,
                       frame.left + 10 + MulDiv(frame.right - frame.left, other, RunDpi()),
                       frame.top + 20 + MulDiv(frame.bottom - frame.top, other, RunDpi())};
  SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
  GetWindowRect(form, &frame);
  EXPECT_EQ(frame.left, suggested.left);
  EXPECT_EQ(frame.top, suggested.top);
  ExpectLaidOutFor(win, other);
}

TEST_F(OnScreen, CaptionsAreWhole) {
  Tfrm_main& win = Start();
  const int dpi = RunDpi();
  int labels = 0, fields = 0;
  ForEach(*win.impl(), [&](Control::Impl& impl) {
    if (const auto* label = dynamic_cast<const platform::Label*>(impl.owner)) {
      if (label->Caption().empty()) return;
      // Its letters no higher for its box than at 96 DPI (where the layout is made), and
      // narrowed no more.
      const RECT box = Px(impl.bounds, dpi);
      const SIZE size = TextSize(label->Caption(), label->GetFont(), dpi);
      const SIZE at_96 = TextSize(label->Caption(), label->GetFont(), 96);
      const double over_96 = std::max(1.0, at_96.cy / static_cast<double>(impl.bounds.height));
      EXPECT_LE(size.cy / static_cast<double>(box.bottom - box.top), over_96 * 1.05)
          << label->Caption();
      const double room = box.right - box.left - 1;
      const double narrowing_96 = std::max(1.0, at_96.cx / (impl.bounds.width - 1.0));
      EXPECT_LE(size.cx / room, narrowing_96 * 1.05) << label->Caption();
      ++labels;
    } else if (const auto* field = dynamic_cast<const platform::LabelledEdit*>(impl.owner)) {
      // The caption above its field, inside the field's panel.
      const std::string caption = field->LabelCaption();
      if (caption.empty()) return;
      const SIZE size = TextSize(caption, impl.parent->owner->GetFont(), dpi);
      RECT at{};
      GetWindowRect(impl.hwnd, &at);
      HWND parent = platform::ParentWindowOf(impl);
      MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&at), 2);
      const RECT caption_at{at.left, at.top - Px(3, dpi) - size.cy, at.left + size.cx, at.top};
      RECT room{};
      GetClientRect(parent, &room);
      EXPECT_TRUE(Inside(caption_at, room)) << caption << " at " << Where(caption_at);
      ++fields;
    }
  });
  EXPECT_GT(labels, 5);
  EXPECT_GT(fields, 2);
}

// The font a control shows its text in on this screen: its window's, or for a label the one its
// caption is drawn in; none for a control without text.
HFONT ShownFont(const Control::Impl& impl, HDC dc) {
  if (const auto* label = dynamic_cast<const platform::Label*>(impl.owner)) {
    return label->Caption().empty() ? nullptr : platform::CaptionFont(*label, dc);
  }
  if (impl.hwnd == nullptr) return nullptr;
  return reinterpret_cast<HFONT>(SendMessageW(impl.hwnd, WM_GETFONT, 0, 0));
}

SIZE Extent(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  return size;
}

// The letters of every control grow with the screen: their height is the one at 96 DPI scaled
// by the DPI, within a pixel (a face that comes in a few sizes only would stop short).
TEST_F(OnScreen, TextGrowsWithTheScreen) {
  Tfrm_main& win = Start();
  const int dpi = RunDpi();
  HDC dc = GetDC(nullptr);
  int measured = 0;
  ForEach(*win.impl(), [&](Control::Impl& impl) {
    HFONT shown = ShownFont(impl, dc);
    if (shown == nullptr) return;
    const platform::Font& font = impl.owner->GetFont();
    const LONG height = Extent(dc, shown, L"Ag").cy;
    const LONG at_96 = Extent(dc, platform::FontHandle(font, 96), L"Ag").cy;
    EXPECT_NEAR(height, at_96 * dpi / 96.0, 1.0)
        << impl.accessible_name << " in " << font.family << " " << font.pixel_height << " px";
    ++measured;
  });
  ReleaseDC(nullptr, dc);
  EXPECT_GT(measured, 20);
}

// Every plate's caption is whole on every screen: in the font it is drawn in, its text lies
// inside its box, and inside the plate's window, which shows it.
TEST_F(OnScreen, EveryPlateCaptionFitsItsPlate) {
  Tfrm_main& win = Start();
  const int dpi = RunDpi();
  HDC dc = GetDC(nullptr);
  int captions = 0;
  ForEach(*win.impl(), [&](Control::Impl& impl) {
    const auto* caption = dynamic_cast<const platform::PlateLabel*>(impl.owner);
    if (caption == nullptr || caption->Caption().empty() || impl.parent == nullptr) return;
    const RECT box = Px(impl.bounds, dpi);
    const SIZE size =
        Extent(dc, platform::CaptionFont(*caption, dc), platform::Wide(caption->Caption()));
    const RECT text{box.left, box.top, box.left + size.cx, box.top + size.cy};
    EXPECT_TRUE(Inside(text, box))
        << caption->Caption() << ": " << Where(text) << " in its box " << Where(box);
    // The plate it lies on: the sibling window under the caption's middle.
    const POINT middle{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    HWND plate = nullptr;
    for (const Control::Impl* sibling : impl.parent->children) {
      const RECT at = Px(sibling->bounds, dpi);
      if (sibling->shows_parent && sibling->hwnd != nullptr && PtInRect(&at, middle)) {
        plate = sibling->hwnd;
      }
    }
    ASSERT_NE(plate, nullptr) << caption->Caption();
    RECT client{};
    GetClientRect(plate, &client);
    RECT in_plate = text;
    MapWindowPoints(platform::ParentWindowOf(impl), plate, reinterpret_cast<POINT*>(&in_plate), 2);
    EXPECT_TRUE(Inside(in_plate, client))
        << caption->Caption() << ": " << Where(in_plate) << " in its plate " << Where(client);
    ++captions;
  });
  ReleaseDC(nullptr, dc);
  EXPECT_GE(captions, 8);
}

// What the form draws (its own drawing, without the windows of its children), as pixels.
struct Drawing {
  Drawing(int w, int h) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(nullptr);
    bitmap =
        CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
  ~Drawing() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  bool SameAs(const Drawing& other) const {
    GdiFlush();
    return std::memcmp(bits, other.bits,
                       static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) == 0;
  }
  int width, height;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  unsigned char* bits = nullptr;
};

// `image` drawn over the colour `under`, stretched into `area`.
void DrawOver(Drawing& drawing, COLORREF under, const platform::ReadyImage& image,
              const RECT& area) {
  SetBkColor(drawing.dc, under);
  const RECT all{0, 0, drawing.width, drawing.height};
  ExtTextOutW(drawing.dc, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
  HDC source = CreateCompatibleDC(drawing.dc);
  HGDIOBJ old = SelectObject(source, image.bitmap);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  GdiAlphaBlend(drawing.dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                source, 0, 0, image.width, image.height, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

TEST_F(OnScreen, PicturesAreDrawnFromTheDoubleSizedArtworkAboveOneAndAHalf) {
  const int dpi = RunDpi();
  const platform::Color under = platform::Color::Rgb(10, 20, 30);
  platform::Form form(under, platform::Font{});
  form.SetClientSize(140, 60);
  platform::Picture logo(form);
  logo.SetPicture("logo.png");
  logo.SetBounds(7, 5, 125, 47);
  const platform::ReadyImage& normal = platform::ReadyImageOf("logo.png");
  const platform::ReadyImage& sharp = platform::ReadyImageOf("logo@2x.png");
  ASSERT_NE(normal.bitmap, nullptr);
  ASSERT_NE(sharp.bitmap, nullptr) << "the double-sized logo is not in the program";
  ASSERT_EQ(sharp.width, 2 * normal.width);

  const int width = Px(140, dpi), height = Px(60, dpi);
  Drawing shown(width, height);
  SendMessageW(form.impl()->hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(shown.dc), PRF_CLIENT);
  const RECT area = Px(logo.Bounds(), dpi);
  Drawing from_normal(width, height), from_sharp(width, height);
  DrawOver(from_normal, RGB(10, 20, 30), normal, area);
  DrawOver(from_sharp, RGB(10, 20, 30), sharp, area);
  ASSERT_FALSE(from_normal.SameAs(from_sharp));
  const bool sharp_expected = dpi > 144;
  EXPECT_TRUE(shown.SameAs(sharp_expected ? from_sharp : from_normal))
      << "not drawn from the " << (sharp_expected ? "double-sized" : "normal") << " logo";
}

}  // namespace
