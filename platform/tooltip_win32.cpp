// The hints: one tooltip window per form, made when the mouse first moves over a form that has
// hints, with a tool for each control that has one.
#include "platform/win32_backend.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "platform/backend.h"

namespace platform {

namespace {

// The common controls library, loaded when the first tooltip is made rather than at start-up:
// loading it costs a start under Wine a tenth of a second.
bool LoadCommonControls() {
  static const bool loaded = [] {
    HMODULE library = LoadLibraryW(L"comctl32.dll");
    if (library == nullptr) return false;
    using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = reinterpret_cast<Init>(
        reinterpret_cast<void*>(GetProcAddress(library, "InitCommonControlsEx")));
    const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    return init != nullptr && init(&classes) != FALSE;
  }();
  return loaded;
}

TOOLINFOW ToolOf(Control::Impl& impl, std::wstring& text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  if (impl.Painted()) {
    tool.hwnd = ParentWindowOf(impl);
    tool.uId = reinterpret_cast<UINT_PTR>(&impl);
    tool.rect = DeviceRect(impl);
  } else {
    tool.uFlags |= TTF_IDISHWND;
    tool.hwnd = GetParent(impl.hwnd);
    tool.uId = reinterpret_cast<UINT_PTR>(impl.hwnd);
  }
  tool.lpszText = text.data();
  return tool;
}

// Hands the control's hint to the tooltip. A tool is added once and its text updated after: a
// tool deleted and added again (at every mouse move over a field whose hint follows its text)
// cancels the tip that was about to show, so it would never come.
void PutHint(HWND tooltip, Control::Impl& impl) {
  if (impl.owner == nullptr || (impl.Painted() && ParentWindowOf(impl) == nullptr)) return;
  if (!impl.Painted() && impl.hwnd == nullptr) return;
  std::wstring text = Wide(impl.owner->Hint());
  if (impl.has_tool && text == impl.tool_text) return;
  TOOLINFOW tool = ToolOf(impl, text);
  if (text.empty()) {
    SendMessageW(tooltip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    impl.has_tool = false;
  } else if (impl.has_tool) {
    SendMessageW(tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  } else {
    impl.has_tool = SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
  }
  impl.tool_text = std::move(text);
}

void AddHints(Control::Impl& impl) {
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr || form->tooltip == nullptr) return;
  if (&impl != form && impl.owner != nullptr && !impl.owner->Hint().empty()) {
    PutHint(form->tooltip, impl);
  }
  for (Control::Impl* child : impl.children) AddHints(*child);
}

}  // namespace

HWND TooltipOf(Control::Impl& impl) {
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr || form->hwnd == nullptr) return nullptr;
  if (form->tooltip == nullptr && LoadCommonControls()) {
    form->tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, form->hwnd, nullptr, Instance(), nullptr);
    // Long hints (a whole path) wrap at the screen's width rather than run off it.
    SendMessageW(form->tooltip, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN) / 2);
    // The hints set before there was a tooltip.
    AddHints(*form);
  }
  return form->tooltip;
}

void EnsureTooltip(Control::Impl& impl) {
  FormImpl* form = FormImplOf(impl);
  if (form != nullptr && form->tooltip == nullptr && form->has_hints) TooltipOf(*form);
}

void UpdateToolRect(Control::Impl& impl) {
  if (!impl.Painted() || impl.owner == nullptr || impl.owner->Hint().empty()) return;
  FormImpl* form = FormImplOf(impl);
  HWND tooltip = form != nullptr ? form->tooltip : nullptr;
  if (tooltip == nullptr) return;
  std::wstring none;
  TOOLINFOW tool = ToolOf(impl, none);
  SendMessageW(tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ShowHint(Control& control) {
  Control::Impl& impl = *control.impl();
  FormImpl* form = FormImplOf(impl);
  if (form == nullptr) return;
  if (!control.Hint().empty()) form->has_hints = true;
  // Before the tooltip is there, it takes the hint when it comes.
  if (form->tooltip != nullptr) PutHint(form->tooltip, impl);
}

}  // namespace platform
