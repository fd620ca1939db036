// The dialogs on the native Win32 API: message boxes and the common file-open dialog.
// <windows.h> comes first: the other Windows headers build on it.
#include "platform/win32_backend.h"

#include <commdlg.h>

#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/backend.h"
#include "platform/dialogs.h"

namespace platform {

namespace {

// Room for the longest path the dialog gives back.
constexpr std::size_t kFileBufferSize = 32768;

// GetOpenFileNameW, from the common dialogs library loaded at the first file dialog: loaded at
// start-up, it and the shell library it brings cost more than the whole window under Wine.
using OpenFileName = BOOL(WINAPI*)(OPENFILENAMEW*);
OpenFileName OpenFileFunction() {
  static const OpenFileName function = [] {
    HMODULE library = LoadLibraryW(L"comdlg32.dll");
    return library == nullptr ? nullptr
                              : reinterpret_cast<OpenFileName>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "GetOpenFileNameW")));
  }();
  return function;
}

int ShowBox(const std::string& text, const std::string& caption, UINT type) {
  return MessageBoxW(ActiveOwnerWindow(), Wide(text).c_str(), Wide(caption).c_str(),
                     type | MB_TASKMODAL | MB_SETFOREGROUND);
}

PathKind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

class WindowsDialogs : public DialogService {
 public:
  void Message(const std::string& text) override { ShowBox(text, ApplicationTitle(), MB_OK); }

  using DialogService::AskYesNo;
  bool AskYesNo(const std::string& text, const std::string& caption,
                YesNoDefault default_answer) override {
    const UINT default_button =
        default_answer == YesNoDefault::kYes ? MB_DEFBUTTON1 : MB_DEFBUTTON2;
    return ShowBox(text, caption, MB_YESNO | MB_ICONQUESTION | default_button) == IDYES;
  }

  std::optional<std::string> OpenFile(const FileDialogRequest& request) override {
    const std::wstring filter = WindowsFilter(request.filter);
    const DialogStart start = DialogStartWithin(StartOf(request, KindOf), MAX_PATH);
    const std::wstring folder = Wide(start.folder);
    const std::wstring title = Wide(request.title);
    std::vector<wchar_t> file(kFileBufferSize, L'\0');
    const std::wstring ready = Wide(start.file);
    if (ready.size() < kFileBufferSize) std::copy(ready.begin(), ready.end(), file.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = ActiveOwnerWindow();
    dialog.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                   OFN_ENABLESIZING | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT;
    dialog.FlagsEx = OFN_EX_NOPLACESBAR;
    if (hook_ != nullptr) {
      dialog.Flags |= OFN_ENABLEHOOK;
      dialog.lpfnHook = hook_;
    }
    const auto open = OpenFileFunction();
    if (open == nullptr || !open(&dialog)) return std::nullopt;
    return Narrow(file.data());
  }

  void Error(const std::string& text) override {
    ShowBox(text, ApplicationTitle(), MB_OK | MB_ICONERROR);
  }

  LPOFNHOOKPROC hook_ = nullptr;
};

WindowsDialogs& TheDialogs() {
  static WindowsDialogs dialogs;
  return dialogs;
}

}  // namespace

DialogStart DialogStartWithin(DialogStart start, std::size_t limit) {
  // A whole path ready as the name takes the dialog to its folder: the name field gets the name.
  const std::size_t separator = start.file.find_last_of("\\/");
  if (separator != std::string::npos) {
    start.folder = start.file.substr(0, separator + 1);
    start.file.erase(0, separator + 1);
  }
  while (start.folder.size() > 3 && (start.folder.back() == '\\' || start.folder.back() == '/')) {
    start.folder.pop_back();
  }
  // The folder, a separator, the name and the end of the text must fit: Wine's dialog fails or
  // dies on a longer start, so it then starts where it would with none.
  if (Wide(start.folder).size() + 1 + Wide(start.file).size() >= limit) start.folder.clear();
  if (Wide(start.file).size() >= limit) start.file.clear();
  return start;
}

std::wstring WindowsFilter(const std::string& filter) {
  // "Description\0*.a;*.b\0" for every filter, and one more "\0" at the end.
  std::wstring result;
  for (const FileFilter& f : ParseFileFilter(filter)) {
    std::string patterns;
    for (const std::string& p : f.patterns) {
      if (!patterns.empty()) patterns += ';';
      patterns += p;
    }
    result += Wide(f.description.empty() ? patterns : f.description);
    result += L'\0';
    result += Wide(patterns);
    result += L'\0';
  }
  if (!result.empty()) result += L'\0';
  return result;
}

void SetFileDialogHook(LPOFNHOOKPROC hook) { TheDialogs().hook_ = hook; }

DialogService& ToolkitDialogs() { return TheDialogs(); }

}  // namespace platform
