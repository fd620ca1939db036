// tandrivel_step_kill FOLDER N
//   Puts the new version of the character Hero (FOLDER\new\) in place of the old one in
//   FOLDER\saves\, keeping what it replaces in FOLDER\history\, as the program does.
// tandrivel_step_kill switch SAVES OUT IN RECORDS N
//   Switches the characters of the folder SAVES out into OUT and those of IN into SAVES, with
//   the record of the switch (noted "In game=alpha") in RECORDS, each folder ending with "\",
//   as an activation does.
// Either ends itself at once (as a kill or a crash would) at the N-th rename or removal of a
// file it asks Windows for; 0 runs it through. Ends with 0 when the new version, or the set
// that comes in, is in place whole.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "storage/character_sets.h"
#include "storage/characters.h"
#include "storage/files.h"
#include "storage/win_text.h"

namespace {

long kill_at = 0;

void CountOne() {
  if (kill_at > 0 && --kill_at == 0) ::TerminateProcess(::GetCurrentProcess(), 9);
}

using MoveFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
using DeleteFn = BOOL(WINAPI*)(LPCWSTR);
MoveFn real_move = nullptr;
DeleteFn real_delete = nullptr;

BOOL WINAPI CountedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  CountOne();
  return real_move(from, to, flags);
}

BOOL WINAPI CountedDelete(LPCWSTR path) {
  CountOne();
  return real_delete(path);
}

// Points this program's import of `function` from kernel32 at `replacement`; the one it had.
void* Redirect(const char* function, void* replacement) {
  auto* const base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* const dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  const auto* const nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  auto* imports = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
  for (; imports->Name != 0; ++imports) {
    if (_stricmp(reinterpret_cast<const char*>(base + imports->Name), "kernel32.dll") != 0) {
      continue;
    }
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imports->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imports->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* const by_name =
          reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), function) != 0) continue;
      DWORD protection = 0;
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      void* const had = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      ::VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return had;
    }
  }
  return nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool switch_sets = argc == 7 && std::wcscmp(argv[1], L"switch") == 0;
  if (argc != 3 && !switch_sets) {
    std::fputs(
        "usage: tandrivel_step_kill FOLDER N\n"
        "       tandrivel_step_kill switch SAVES OUT IN RECORDS N\n",
        stderr);
    return 2;
  }
  kill_at = std::wcstol(argv[argc - 1], nullptr, 10);
  real_move =
      reinterpret_cast<MoveFn>(Redirect("MoveFileExW", reinterpret_cast<void*>(&CountedMove)));
  real_delete =
      reinterpret_cast<DeleteFn>(Redirect("DeleteFileW", reinterpret_cast<void*>(&CountedDelete)));
  if (real_move == nullptr || real_delete == nullptr) {
    std::puts("cannot count the renames and removals");
    return 3;
  }
  if (switch_sets) {
    using storage::win::Utf8;
    const storage::SwitchOutcome outcome = storage::SwitchCharacters(
        {Utf8(argv[2]), Utf8(argv[3]), Utf8(argv[4]), Utf8(argv[5]), "In game=alpha"});
    return outcome.ok() ? 0 : 4;
  }
  const std::string folder = storage::win::Utf8(argv[1]) + "\\";
  const std::string from = folder + "new\\";
  const std::vector<storage::CharacterOutcome> outcomes = storage::ReplaceCharacters(
      {folder + "saves\\", folder + "history\\", storage::HistoryKeep::kCopy, true, {}},
      {{"Hero", from, storage::CharacterFiles(from, "Hero")}});
  return outcomes.front().whole() ? 0 : 4;
}
