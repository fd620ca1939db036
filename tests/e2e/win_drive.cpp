// Drives the built tandrivel.exe as a user would, from another program in the same Windows (or
// Wine) session: it starts a copy of the program in a fresh folder, clicks its controls with the
// mouse's messages, types into its fields, answers its message boxes (reading their text) and
// its file dialog, and judges every step by the files on disk and the settings in the registry.
// Every wait is for a condition, bounded; a wait that runs out fails the run, naming what it
// waited for.
//
//   tandrivel_win_drive PROGRAM GAME_STAND_IN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr DWORD kWaitMs = 20000;
constexpr const wchar_t* kMainKey = L"Software\\Kelvasto\\Orrikan";

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

void Step(const std::string& what) { std::printf("-- %s\n", what.c_str()); }

// A path given on the command line: a Unix path (under Wine) becomes one of Wine's drive Z:.
fs::path WindowsPath(const char* given) {
  std::string path = given;
  if (!path.empty() && path.front() == '/') {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    path = "Z:" + path;
  }
  return fs::path(path);
}

// Polls `done` until it holds, failing with `what` after kWaitMs.
void WaitUntil(const std::string& what, const std::function<bool()>& done) {
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  while (!done()) {
    if (GetTickCount64() > end) throw Failure("timed out waiting for: " + what);
    Sleep(10);
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

bool HasContent(const fs::path& path, const std::string& content) {
  return fs::is_regular_file(path) && ReadFile(path) == content;
}

// The registry, as the program keeps its settings there.

std::optional<std::wstring> Setting(const std::wstring& name, const wchar_t* key = kMainKey) {
  wchar_t value[2048] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

std::optional<DWORD> Switch(const std::wstring& name, const wchar_t* key) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

void PresetSettings(const std::wstring& exe_path) {
  RegDeleteTreeW(HKEY_CURRENT_USER, kMainKey);
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, kMainKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                  nullptr);
  RegSetValueExW(key, L"Exe path", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe_path.c_str()),
                 static_cast<DWORD>((exe_path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void Expect(bool holds, const std::string& what) {
  if (!holds) throw Failure("expected: " + what);
}

void ExpectSetting(const std::wstring& name, const std::wstring& value,
                   const wchar_t* key = kMainKey) {
  const std::optional<std::wstring> stored = Setting(name, key);
  Expect(stored == value, "the setting " + Utf8(name) + " = " + Utf8(value) + " (it is " +
                              (stored ? Utf8(*stored) : std::string("missing")) + ")");
}

// The program's windows.

class Program {
 public:
  Program(const fs::path& exe, const fs::path& folder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process_)) {
      throw Failure("cannot start " + Utf8(exe.wstring()));
    }
    WaitUntil("the main window", [this] { return (form_ = MainWindow()) != nullptr; });
  }
  ~Program() {
    if (process_.hProcess == nullptr) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Clicks the main window's client point (x, y), on whatever window of it lies there: the
  // press and the release, as the mouse posts them.
  void ClickAt(int x, int y) {
    POINT at{x, y};
    HWND target = WindowAt(at);
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(target, WM_LBUTTONUP, 0, where);
  }

  // The window at the main window's client point, with the point in its own client area.
  HWND WindowAt(POINT& at) const {
    HWND window = form_;
    while (true) {
      HWND child = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
      if (child == nullptr || child == window) return window;
      MapWindowPoints(window, child, &at, 1);
      window = child;
    }
  }
  HWND WindowAt(int x, int y) const {
    POINT at{x, y};
    return WindowAt(at);
  }

  void Type(int x, int y, const std::string& text) {
    HWND edit = WindowAt(x, y);
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }

  std::string TextAt(int x, int y) const { return TextOf(WindowAt(x, y)); }

  int SelectedRow(int x, int y) const {
    return static_cast<int>(SendMessageW(WindowAt(x, y), LB_GETCURSEL, 0, 0));
  }

  // Clicks row `row` of the list at the main window's point (x, y) (its top left corner), at
  // `dx` pixels into the row, and waits until the list shows it selected.
  void ClickRow(int x, int y, int row, int dx = 40) {
    HWND list = WindowAt(x + 1, y + 1);
    RECT item{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    const LPARAM where = MAKELPARAM(item.left + dx, (item.top + item.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(list, WM_LBUTTONUP, 0, where);
    WaitUntil("row " + std::to_string(row) + " selected",
              [&] { return SendMessageW(list, LB_GETCURSEL, 0, 0) == row; });
  }

  // Waits for the next message box, checks its text and presses OK.
  void Answer(const std::string& expected_text) {
    HWND box = nullptr;
    WaitUntil("the message \"" + expected_text + "\"", [&] {
      box = Dialog([](HWND d) { return GetDlgItem(d, 0xFFFF) != nullptr; });
      return box != nullptr;
    });
    const std::string text = TextOf(GetDlgItem(box, 0xFFFF));
    const std::string caption = TextOf(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitUntil("the message box to go", [&] { return !IsWindow(box); });
    Expect(text == expected_text,
           "the message \"" + expected_text + "\" (shown: \"" + text + "\")");
    Expect(caption == "Tandrivel", "the caption Tandrivel (shown: " + caption + ")");
  }

  // Waits for the file dialog with this title and chooses `file` in it.
  void ChooseFile(const std::string& title, const fs::path& file) {
    HWND dialog = nullptr;
    WaitUntil("the file dialog \"" + title + "\"", [&] {
      dialog = Dialog([&](HWND d) { return TextOf(d) == title && GetDlgItem(d, 0x47c); });
      return dialog != nullptr;
    });
    // The file name box (cmb13) and Open.
    SendMessageW(GetDlgItem(dialog, 0x47c), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(file.wstring().c_str()));
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    WaitUntil("the file dialog to go", [&] { return !IsWindow(dialog); });
  }

  bool Ended() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }

  HWND Form() const { return form_; }

  static std::string TextOf(HWND window) {
    wchar_t text[1024] = {};
    SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return Utf8(text);
  }

 private:
  HWND MainWindow() const {
    HWND found = nullptr;
    ForEachWindow([&](HWND window) {
      if (TextOf(window) == "Tandrivel v3.0" && IsWindowVisible(window)) found = window;
    });
    return found;
  }

  // A shown dialog window of the program for which `is` holds.
  HWND Dialog(const std::function<bool(HWND)>& is) const {
    HWND found = nullptr;
    ForEachWindow([&](HWND window) {
      wchar_t name[32] = {};
      GetClassNameW(window, name, 32);
      if (std::wstring(name) == L"#32770" && IsWindowVisible(window) && is(window)) {
        found = window;
      }
    });
    return found;
  }

  void ForEachWindow(const std::function<void(HWND)>& each) const {
    struct Context {
      DWORD pid;
      const std::function<void(HWND)>* each;
    } context{process_.dwProcessId, &each};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* c = reinterpret_cast<Context*>(param);
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          if (pid == c->pid) (*c->each)(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&context));
  }

  PROCESS_INFORMATION process_{};
  HWND form_ = nullptr;
};

// Where the window's controls are, in the main window's client area (their middle where they
// are clicked).
constexpr int kPanelLeft = 282, kPanelTop = 12;  // Panel: the mod list and its actions
constexpr int kRunLeft = 3, kRunTop = 172;       // Panel_run
constexpr int kBackLeft = 528, kBackTop = 12;    // Panel_back
const POINT kModPath{6 + 90, 32 + 10}, kModName{6 + 130, 72 + 10};
const POINT kAddToList{6 + 40, 101 + 13}, kActivate{6 + 40, 138 + 13};
const POINT kModList{kPanelLeft + 1, kPanelTop + 1};
const POINT kActive{kPanelLeft + 3 + 100, kPanelTop + 231 + 8};
const POINT kRunGame{kRunLeft + 4 + 40, kRunTop + 4 + 13};
const POINT kBackup{kBackLeft + 6 + 20, kBackTop + 4 + 13};
const POINT kRestore{kBackLeft + 6 + 20, kBackTop + 128 + 13};
const POINT kBackList{kBackLeft + 1, kBackTop + 160};
const POINT kCharacters{kBackLeft + 1, kBackTop + 33};
const POINT kAutoSave{kBackLeft + 5 + 6, kBackTop + 258 + 7};

void Run(const fs::path& program_exe, const fs::path& stand_in) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path root = fs::path(temp) / ("tandrivel e2e " + std::to_string(GetCurrentProcessId()));
  fs::remove_all(root);
  const fs::path program = root / "program", game = root / "game", saves = game / "save";
  const fs::path backup = program / "backup", backup_saves = backup / "save";
  fs::create_directories(saves);
  fs::create_directories(root / "cwd");
  fs::create_directories(program);
  fs::copy_file(program_exe, program / "tandrivel.exe");
  fs::copy_file(stand_in, game / "Game.exe");
  const std::string original = "original patch archive", zeta = "zeta mod archive";
  WriteFile(game / "Patch_D2.mpq", original);
  WriteFile(root / "mods" / "zeta" / "Patch_D2.mpq", zeta);
  WriteFile(saves / "Hero.d2s", "hero at level 1");
  WriteFile(saves / "Hero.key", "hero keys");
  PresetSettings((game / "Game.exe").wstring());

  Step("start-up: the stored game and no mod active");
  Program app(program / "tandrivel.exe", root / "cwd");
  Expect(fs::is_directory(backup_saves), "the backup saves folder is made at start-up");
  Expect(app.TextAt(kActive.x, kActive.y) == "UNKNOWN", "no active mod yet");

  Step("add a mod");
  app.Type(kModPath.x, kModPath.y, (root / "mods" / "zeta" / "Patch_D2.mpq").string());
  app.Type(kModName.x, kModName.y, "Zeta");
  app.ClickAt(kAddToList.x, kAddToList.y);
  WaitUntil("the mod Zeta stored", [] { return Setting(L"Zeta").has_value(); });
  ExpectSetting(L"Zeta", (root / "mods" / "zeta" / "Patch_D2.mpq").wstring());

  Step("first activation: the reserve copy of the original patch, then the mod");
  app.ClickRow(kModList.x, kModList.y, 0);
  app.ClickAt(kActivate.x, kActivate.y);
  app.Answer("Show me original patch path (for reserve copy).");
  app.ChooseFile("Show mod file (e.g. patch_d2.mpq)", game / "Patch_D2.mpq");
  app.Answer("Zeta mod has been successfully activated");
  Expect(HasContent(backup / "Patch_D2.mpq", original), "the reserve copy holds the original");
  Expect(HasContent(game / "Patch_D2.mpq", zeta), "the game's patch is the mod's");
  ExpectSetting(L"Original Diablo patch", (backup / "Patch_D2.mpq").wstring());
  ExpectSetting(L"Last patch", L"Zeta");
  Expect(app.TextAt(kActive.x, kActive.y) == "Zeta", "the active mod shown is Zeta");

  Step("activate the original back");
  app.ClickRow(kModList.x, kModList.y, 0);  // "Original Diablo patch" sorts before "Zeta"
  app.ClickAt(kActivate.x, kActivate.y);
  app.Answer("Original Diablo patch mod has been successfully activated");
  Expect(HasContent(game / "Patch_D2.mpq", original), "the game's patch is the original again");
  ExpectSetting(L"Last patch", L"Original Diablo patch");

  Step("back up a character, then restore it");
  app.ClickRow(kCharacters.x, kCharacters.y, 0);
  app.ClickAt(kBackup.x, kBackup.y);
  WaitUntil("Hero backed up", [&] {
    return HasContent(backup_saves / "Hero.d2s", "hero at level 1") &&
           HasContent(backup_saves / "Hero.key", "hero keys");
  });
  WriteFile(saves / "Hero.d2s", "hero lost");
  WaitUntil("the backup listed", [&] {
    return SendMessageW(app.WindowAt(kBackList.x + 1, kBackList.y + 1), LB_GETCOUNT, 0, 0) == 1;
  });
  app.ClickRow(kBackList.x, kBackList.y, 0);
  app.ClickAt(kRestore.x, kRestore.y);
  app.Answer((backup_saves / "Hero.d2s").string() + " to " + (saves / "Hero.d2s").string());
  WaitUntil("Hero restored", [&] { return HasContent(saves / "Hero.d2s", "hero at level 1"); });

  Step("automatic backup of a checked character before an activation");
  app.ClickRow(kCharacters.x, kCharacters.y, 0, 4);  // on the row's box: checks Hero
  SendMessageW(app.WindowAt(kAutoSave.x, kAutoSave.y), BM_CLICK, 0, 0);
  WriteFile(saves / "Hero.d2s", "hero at level 2");
  app.ClickRow(kModList.x, kModList.y, 1);  // Zeta
  app.ClickAt(kActivate.x, kActivate.y);
  app.Answer("Zeta mod has been successfully activated");
  Expect(HasContent(backup_saves / "Hero.d2s", "hero at level 2"),
         "Hero was backed up before the activation");
  Expect(HasContent(game / "Patch_D2.mpq", zeta), "the game's patch is the mod's again");

  Step("run the game: it starts and the program closes, storing the checked character");
  const fs::path ran = game / "ran.txt";
  app.ClickAt(kRunGame.x, kRunGame.y);
  WaitUntil("the program to end", [&] { return app.Ended(); });
  // The stand-in notes its process id and its working folder once it runs; the test waits for
  // it to end before it removes the folder the stand-in runs in.
  DWORD game_process = 0;
  std::string game_folder;
  WaitUntil("the game stand-in to run", [&] {
    std::ifstream in(ran);
    std::string word;
    return in >> word >> game_process && word == "ran" && in.get() == '\n' &&
           std::getline(in, game_folder);
  });
  if (const HANDLE running = OpenProcess(SYNCHRONIZE, FALSE, game_process)) {
    WaitForSingleObject(running, INFINITE);
    CloseHandle(running);
  }
  std::error_code error;
  Expect(fs::equivalent(fs::path(game_folder), game, error),
         "the game started in its own folder, not in " + game_folder);
  const wchar_t* auto_key = L"Software\\Kelvasto\\Orrikan\\auto";
  ExpectSetting(L"0", L"Hero", auto_key);
  Expect(Switch(L"ASave", auto_key) == 1u, "the automatic backup switch stored on");

  RegDeleteTreeW(HKEY_CURRENT_USER, kMainKey);
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM GAME_STAND_IN\n", argv[0]);
    return 2;
  }
  try {
    Run(WindowsPath(argv[1]), WindowsPath(argv[2]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "FAIL: %s\n", e.what());
    return 1;
  }
  std::printf("PASS\n");
  return 0;
}
