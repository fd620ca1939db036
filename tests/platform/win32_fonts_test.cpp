// Text the window's fonts cannot show (漢字 in a font of Latin letters) is drawn in the real
// controls with real glyphs, in a font that has them; other text keeps the control's own font.
#include "platform/win32_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls.h"

namespace {

using platform::Control;
using platform::Form;

HWND WindowOf(const Control& control) { return control.impl()->hwnd; }

const std::wstring kKanji = L"\x6F22\x5B57";     // 漢字
const std::wstring kReversed = L"\x5B57\x6F22";  // 字漢
// A character of the private use area, which no font on the machine draws as a glyph of its own:
// what a missing glyph looks like (a box, or nothing).
const std::wstring kNoGlyphs = L"\xE000\xE000";

// Whether a font of this machine has a glyph for every character of `text`, asked of every face
// there is.
bool SomeFontHas(const std::wstring& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::set<std::wstring> faces;
  LOGFONTW all{};
  all.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(
      dc, &all,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        reinterpret_cast<std::set<std::wstring>*>(found)->insert(font->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&faces), 0);
  bool has = false;
  for (const std::wstring& face : faces) {
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                             0, face.c_str());
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(text.size());
    has = GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                           GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR &&
          std::find(glyphs.begin(), glyphs.end(), WORD{0xFFFF}) == glyphs.end();
    SelectObject(dc, old);
    DeleteObject(font);
    if (has) break;
  }
  DeleteDC(dc);
  return has;
}

// The pixels of a 32-bit picture of `width` x `height`, white before `draw` draws into it.
std::vector<std::uint32_t> Picture(int width, int height, const std::function<void(HDC)>& draw) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT area{0, 0, width, height};
  FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw(dc);
  GdiFlush();
  const auto* first = static_cast<const std::uint32_t*>(bits);
  std::vector<std::uint32_t> pixels(first, first + width * height);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// What a window draws of itself, as it would on the screen.
std::vector<std::uint32_t> WindowPicture(HWND window, int width, int height) {
  return Picture(width, height, [window](HDC dc) {
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  });
}

class Win32FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SomeFontHas(kKanji)) {
      GTEST_SKIP() << "no font on this machine has glyphs for 漢字 (Debian: fonts-droid-fallback)";
    }
    form.SetClientSize(300, 120);
    // The main window's look: yellow on the lists' black, on white elsewhere.
    form.SetFont(platform::Font{"MS Sans Serif", 11, platform::Color::Yellow(), false});
    form.SetColor(platform::Color::White());
  }
  Form form;
};

// The field, a list's row, a check list's row, a label and a field's caption, each showing a text
// as the program shows it on the screen, in a picture kWidth wide.
constexpr int kWidth = 200;
struct Shown {
  const char* what;
  std::function<std::vector<std::uint32_t>(Form&, const std::wstring&)> picture;
  // A field has one font for all of its text; the others draw each character in its own.
  bool one_font = false;
};

const Shown kShown[] = {
    {"a field",
     [](Form& form, const std::wstring& text) {
       platform::LabelledEdit field(form);
       field.SetBounds(10, 10, kWidth, 20);
       field.SetText(platform::Narrow(text));
       return WindowPicture(WindowOf(field), kWidth, 20);
     },
     true},
    {"a list's row",
     [](Form& form, const std::wstring& text) {
       platform::ListBox list(form);
       list.SetBounds(10, 10, kWidth, 40);
       list.SetItemHeight(18);
       list.Add(platform::Narrow(text));
       return WindowPicture(WindowOf(list), kWidth, 40);
     }},
    {"a check list's row",
     [](Form& form, const std::wstring& text) {
       platform::CheckListBox list(form);
       list.SetBounds(10, 10, kWidth, 40);
       list.SetItemHeight(18);
       list.Add(platform::Narrow(text));
       return WindowPicture(WindowOf(list), kWidth, 40);
     }},
    {"a label",
     [](Form& form, const std::wstring& text) {
       platform::Label label(form);
       label.SetBounds(0, 0, kWidth, 20);
       label.SetCaption(platform::Narrow(text));
       return Picture(kWidth, 20, [&label](HDC dc) { label.impl()->PaintInParent(dc); });
     }},
    {"a field's caption",
     [](Form& form, const std::wstring& text) {
       platform::LabelledEdit field(form);
       field.SetBounds(10, 30, 100, 20);
       field.SetLabel(platform::Narrow(text), platform::LabelledEdit::LabelPosition::Above, 3);
       return Picture(kWidth, 30, [&field](HDC dc) { field.impl()->PaintInParent(dc); });
     }},
};

// The columns of a picture kWidth wide left of `end`.
std::vector<std::uint32_t> LeftOf(const std::vector<std::uint32_t>& pixels, int end) {
  std::vector<std::uint32_t> left;
  for (std::size_t row = 0; row < pixels.size() / kWidth; ++row) {
    const auto first = pixels.begin() + static_cast<std::ptrdiff_t>(row * kWidth);
    left.insert(left.end(), first, first + end);
  }
  return left;
}

// The column after the last that differs from the picture of nothing.
int InkEnd(const std::vector<std::uint32_t>& pixels, const std::vector<std::uint32_t>& nothing) {
  int end = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (pixels[i] != nothing[i]) end = std::max(end, static_cast<int>(i % kWidth) + 1);
  }
  return end;
}

// Drawn as boxes, 漢字 and 字漢 would be the same picture, and the same as two missing glyphs;
// the letters beside them, drawn in a font that lacks them, would be boxes too.
TEST_F(Win32FontsTest, KanjiAreDrawnAsTheirOwnGlyphsNotAsBoxes) {
  for (const Shown& shown : kShown) {
    SCOPED_TRACE(shown.what);
    const auto picture = [&](const std::wstring& text) { return shown.picture(form, text); };
    const std::vector<std::uint32_t> kanji = picture(kKanji + L" Mod");
    const std::vector<std::uint32_t> nothing = picture(L"");
    EXPECT_NE(kanji, nothing) << "the text is drawn";
    EXPECT_NE(kanji, picture(kReversed + L" Mod"));
    EXPECT_NE(kanji, picture(kKanji + L" doM"));
    EXPECT_NE(kanji, picture(kNoGlyphs + L" Mod"));
    EXPECT_NE(picture(kReversed + L" Mod"), picture(kNoGlyphs + L" Mod"));
    if (shown.one_font) continue;
    // Letters before them look as they do on their own: in the control's font.
    const std::vector<std::uint32_t> letters = picture(L"Ashen");
    const int end = InkEnd(letters, nothing);
    ASSERT_GT(end, 0);
    EXPECT_EQ(LeftOf(picture(L"Ashen " + kKanji), end), LeftOf(letters, end));
  }
}

HFONT FontOfWindow(const Control& control) {
  return reinterpret_cast<HFONT>(SendMessageW(WindowOf(control), WM_GETFONT, 0, 0));
}

LOGFONTW Described(HFONT font) {
  LOGFONTW described{};
  GetObjectW(font, sizeof(described), &described);
  return described;
}

// A field has one font: the one its text needs, whether the text is set or typed, at the height
// and weight of its own; text its own font shows keeps that font.
TEST_F(Win32FontsTest, AFieldTakesAFontThatShowsItsTextAndKeepsItsOwnForTextItShows) {
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    platform::LabelledEdit field(form);
    field.SetBounds(10, 10, 200, 20);
    field.SetFont(platform::Font{"MS Sans Serif", 11, platform::Color::Black(), bold});
    HFONT own = platform::FontHandle(field.GetFont(), platform::DpiOf(*field.impl()));
    ASSERT_NE(own, nullptr);

    field.SetText("C:\\Games\\Diablo II\\Game.exe \xC3\xA9");  // é
    EXPECT_EQ(FontOfWindow(field), own);

    field.SetText("C:\\Mods\\\xE6\xBC\xA2\xE5\xAD\x97.mpq");  // 漢字
    HFONT shows = FontOfWindow(field);
    EXPECT_NE(shows, own);
    EXPECT_EQ(Described(shows).lfHeight, Described(own).lfHeight);
    EXPECT_EQ(Described(shows).lfWeight, Described(own).lfWeight);

    field.SetText("Ashen Rift");
    EXPECT_EQ(FontOfWindow(field), own);

    // Typed (where the caret is: at the beginning), the font follows the text too.
    SendMessageW(WindowOf(field), WM_CHAR, 0x6F22, 0);
    EXPECT_EQ(field.Text(),
              "\xE6\xBC\xA2"
              "Ashen Rift");
    EXPECT_EQ(FontOfWindow(field), shows);
    SendMessageW(WindowOf(field), EM_SETSEL, 0, -1);
    SendMessageW(WindowOf(field), WM_CHAR, 'a', 0);
    EXPECT_EQ(field.Text(), "a");
    EXPECT_EQ(FontOfWindow(field), own);
  }
}

TEST_F(Win32FontsTest, TextTheFontShowsKeepsItAndTextNoFontShowsKeepsItToo) {
  HFONT own = platform::FontHandle(form.GetFont(), platform::DpiOf(*form.impl()));
  for (const std::wstring& text :
       {std::wstring(L"Ashen Rift"), std::wstring(L"\xC9l\xE9gie"),
        std::wstring(L"Rift \x2013 \x20AC 2"), std::wstring(L""), kNoGlyphs}) {
    EXPECT_EQ(platform::FontForText(own, text), own);
  }
  EXPECT_NE(platform::FontForText(own, kKanji), own);
  // The same font for the same characters, whatever else the text holds.
  EXPECT_EQ(platform::FontForText(own, kKanji), platform::FontForText(own, L"Mods\\" + kReversed));
}

}  // namespace

// The faces Windows links to a font, as the registry lists them.
TEST(FacesOfSystemLink, EveryEntryGivesItsFaceInOrderAndAFileAloneNone) {
  using namespace std::string_view_literals;
  using Faces = std::vector<std::wstring>;
  const struct {
    std::wstring_view value;
    Faces faces;
  } cases[] = {
      {L"MSGOTHIC.TTC,MS UI Gothic\0SIMSUN.TTC,SimSun\0\0"sv, Faces{L"MS UI Gothic", L"SimSun"}},
      // A scale after the face, a file alone, an empty face.
      {L"MSYH.TTC,Microsoft YaHei UI,128,96\0SEGUISYM.TTF\0X.TTF,\0MALGUN.TTF,Malgun Gothic\0\0"sv,
       Faces{L"Microsoft YaHei UI", L"Malgun Gothic"}},
      // Without the list's last zero, as a value written by hand may be.
      {L"MINGLIU.TTC,PMingLiU"sv, Faces{L"PMingLiU"}},
      {L""sv, Faces{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FacesOfSystemLink(c.value), c.faces);
  }
}
