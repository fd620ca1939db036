// Text a control's font cannot show (漢字 in a font of Latin letters), shown in a font that can.
// Windows draws such text through font linking only where the linked fonts are installed, and
// Wine links to Windows fonts it does not have: the text would come out as boxes. So the program
// chooses itself, as font linking would: the faces linked to the font, then faces of wide
// coverage that Windows or the Linux desktop under Wine has.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Tried after the linked faces: Windows' own faces of wide coverage, then those a Linux desktop
// has (which Wine shows to Windows programs).
constexpr const wchar_t* kWideFaces[] = {
    L"Segoe UI",         L"Microsoft YaHei UI",    L"Yu Gothic UI",
    L"Malgun Gothic",    L"Microsoft JhengHei UI", L"MS UI Gothic",
    L"SimSun",           L"Arial Unicode MS",      L"Droid Sans Fallback",
    L"Noto Sans CJK SC", L"WenQuanYi Micro Hei",   L"WenQuanYi Zen Hei"};

bool IsSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The faces Windows links to `face`: its value under SystemLink, read once per face; none where
// the face has no value.
const std::vector<std::wstring>& LinkedFaces(const std::wstring& face) {
  static std::map<std::wstring, std::vector<std::wstring>> known;
  const auto [it, added] = known.try_emplace(face);
  if (!added) return it->second;
  constexpr wchar_t kSystemLink[] =
      L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSystemLink, face.c_str(), RRF_RT_REG_MULTI_SZ, nullptr,
                   nullptr, &size) != ERROR_SUCCESS ||
      size == 0) {
    return it->second;
  }
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSystemLink, face.c_str(), RRF_RT_REG_MULTI_SZ, nullptr,
                   value.data(), &size) == ERROR_SUCCESS) {
    value.resize(size / sizeof(wchar_t));
    it->second = FacesOfSystemLink(value);
  }
  return it->second;
}

// A DC kept for measuring, on no window.
HDC MeasuringDc() {
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

// How many characters of `needed` `font` has no glyph for.
int MissingGlyphs(HFONT font, const std::wstring& needed) {
  HDC dc = MeasuringDc();
  HGDIOBJ old = SelectObject(dc, font);
  std::vector<WORD> glyphs(needed.size());
  int missing = static_cast<int>(needed.size());
  if (GetGlyphIndicesW(dc, needed.c_str(), static_cast<int>(needed.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
    missing = static_cast<int>(std::count(glyphs.begin(), glyphs.end(), WORD{0xFFFF}));
  }
  SelectObject(dc, old);
  return missing;
}

// The font of `face` at the height and weight of `like`, made once and kept.
HFONT FontOfFace(const LOGFONTW& like, const std::wstring& face) {
  static std::map<std::tuple<std::wstring, LONG, LONG>, HFONT> fonts;
  const auto [it, added] = fonts.try_emplace({face, like.lfHeight, like.lfWeight}, nullptr);
  if (added) {
    LOGFONTW wanted = like;
    std::fill(std::begin(wanted.lfFaceName), std::end(wanted.lfFaceName), L'\0');
    face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    wanted.lfCharSet = DEFAULT_CHARSET;
    // At the face's own width: a width narrowed for a caption is one of the font it stood in.
    wanted.lfWidth = 0;
    it->second = CreateFontIndirectW(&wanted);
  }
  return it->second;
}

// Whether `font` has a glyph for `c`.
bool HasGlyph(HFONT font, wchar_t c) { return MissingGlyphs(font, std::wstring(1, c)) == 0; }

// The fonts tried for text `font` cannot show, in order, at its height and weight: of the faces
// linked to the face it was asked for and to the one the system gave, then of the faces of wide
// coverage. Made once per font and kept.
const std::vector<HFONT>& FallbackFonts(HFONT font) {
  static std::map<HFONT, std::vector<HFONT>> known;
  const auto [it, added] = known.try_emplace(font);
  if (!added) return it->second;
  LOGFONTW own{};
  if (GetObjectW(font, sizeof(own), &own) == 0) return it->second;
  std::vector<std::wstring> faces;
  const auto add = [&faces](const std::wstring& face) {
    if (!face.empty() && std::find(faces.begin(), faces.end(), face) == faces.end()) {
      faces.push_back(face);
    }
  };
  const std::wstring asked = own.lfFaceName;
  HDC dc = MeasuringDc();
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t given[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, given);
  SelectObject(dc, old);
  for (const std::wstring& face : LinkedFaces(asked)) add(face);
  if (given != asked) {
    for (const std::wstring& face : LinkedFaces(given)) add(face);
  }
  for (const wchar_t* face : kWideFaces) add(face);
  for (const std::wstring& face : faces) {
    if (face == asked || face == given) continue;
    if (HFONT candidate = FontOfFace(own, face)) it->second.push_back(candidate);
  }
  return it->second;
}

HFONT FontThatShows(HFONT font, const std::wstring& needed) {
  int fewest = MissingGlyphs(font, needed);
  if (fewest == 0) return font;
  // The first font that has every glyph; where none has, the one that lacks the fewest.
  HFONT best = font;
  for (HFONT candidate : FallbackFonts(font)) {
    const int missing = MissingGlyphs(candidate, needed);
    if (missing < fewest) {
      fewest = missing;
      best = candidate;
      if (missing == 0) break;
    }
  }
  return best;
}

// Whether a character is left to `font` whatever it has: Latin-1 (which every font the program
// uses has) and the halves of a pair beyond the first plane (which cannot be looked up glyph by
// glyph).
bool LeftToTheFont(wchar_t c) { return c <= 0xFF || IsSurrogate(c); }

// The font the character `c` is drawn in where `font` is the text's: `font` where it has the
// glyph, else the first fallback font that has it, else `font` (which draws it as it can).
HFONT FontOfCharacter(HFONT font, wchar_t c) {
  if (LeftToTheFont(c)) return font;
  static std::map<std::pair<HFONT, wchar_t>, HFONT> known;
  const auto [it, added] = known.try_emplace({font, c}, font);
  if (added && !HasGlyph(font, c)) {
    for (HFONT candidate : FallbackFonts(font)) {
      if (HasGlyph(candidate, c)) {
        it->second = candidate;
        break;
      }
    }
  }
  return it->second;
}

// A part of a text drawn in one font.
struct FontRun {
  std::wstring_view text;
  HFONT font = nullptr;
};

// `text` cut where the font its characters are drawn in changes.
std::vector<FontRun> FontRuns(HFONT font, std::wstring_view text) {
  std::vector<FontRun> runs;
  std::size_t begin = 0;
  HFONT current = font;
  for (std::size_t i = 0; i < text.size(); ++i) {
    HFONT of = FontOfCharacter(font, text[i]);
    if (of != current && i > begin) {
      runs.push_back({text.substr(begin, i - begin), current});
      begin = i;
    }
    current = of;
  }
  if (begin < text.size()) runs.push_back({text.substr(begin), current});
  return runs;
}

bool NeedsFallback(std::wstring_view text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) { return !LeftToTheFont(c); });
}

int RunWidth(HDC dc, const FontRun& run) {
  HGDIOBJ old = SelectObject(dc, run.font);
  SIZE size{};
  GetTextExtentPoint32W(dc, run.text.data(), static_cast<int>(run.text.size()), &size);
  SelectObject(dc, old);
  return static_cast<int>(size.cx);
}

}  // namespace

std::vector<std::wstring> FacesOfSystemLink(std::wstring_view value) {
  std::vector<std::wstring> faces;
  while (!value.empty() && value.front() != L'\0') {
    const std::wstring_view entry = value.substr(0, value.find(L'\0'));
    value.remove_prefix(std::min(value.size(), entry.size() + 1));
    // An entry of a file alone names no face to ask for.
    const std::size_t comma = entry.find(L',');
    if (comma == std::wstring_view::npos) continue;
    std::wstring_view face = entry.substr(comma + 1);
    face = face.substr(0, face.find(L','));
    if (!face.empty()) faces.emplace_back(face);
  }
  return faces;
}

HFONT FontForText(HFONT font, std::wstring_view text) {
  // Most texts are within Latin-1: those need no look. (The fallback faces of Linux may lack
  // Latin letters, which the system's own fallback in a field then draws.)
  std::wstring needed;
  for (const wchar_t c : text) {
    if (!LeftToTheFont(c)) needed.push_back(c);
  }
  if (needed.empty() || font == nullptr) return font;
  std::sort(needed.begin(), needed.end());
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
  static std::map<std::pair<HFONT, std::wstring>, HFONT> chosen;
  const auto [it, added] = chosen.try_emplace({font, needed}, nullptr);
  if (added) it->second = FontThatShows(font, needed);
  return it->second;
}

SIZE TextExtent(HDC dc, std::wstring_view text, HFONT font) {
  SIZE size{};
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  if (font == nullptr || !NeedsFallback(text)) return size;
  size.cx = 0;
  for (const FontRun& run : FontRuns(font, text)) size.cx += RunWidth(dc, run);
  return size;
}

void DrawLine(HDC dc, std::wstring_view text, HFONT font, const RECT& area, UINT format) {
  HGDIOBJ old = SelectObject(dc, font);
  const std::vector<FontRun> runs =
      font != nullptr && NeedsFallback(text) ? FontRuns(font, text) : std::vector<FontRun>{};
  if (runs.size() <= 1 && (runs.empty() || runs.front().font == font)) {
    RECT within = area;
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &within,
              format | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    return;
  }
  // The runs one after the other on the line of the text's own font, placed as DrawTextW places
  // a single line.
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  int top = area.top;
  // Centred as DrawTextW centres: each half rounded down on its own.
  if ((format & DT_VCENTER) != 0) top += (area.bottom - area.top) / 2 - metrics.tmHeight / 2;
  const int baseline = top + metrics.tmAscent;
  const UINT align = SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  const UINT clip = (format & DT_NOCLIP) != 0 ? 0 : ETO_CLIPPED;
  int x = area.left;
  for (const FontRun& run : runs) {
    SelectObject(dc, run.font);
    ExtTextOutW(dc, x, baseline, clip, &area, run.text.data(), static_cast<UINT>(run.text.size()),
                nullptr);
    x += RunWidth(dc, run);
  }
  SetTextAlign(dc, align);
  SelectObject(dc, old);
}

}  // namespace platform
