// Files held open by other programs on Windows: a file that another program has open, however
// it shares it, cannot be opened by one that shares it with nobody. The Restart Manager names
// the programs that hold a file, where the system has one.
#include "storage/win_text.h"
// After <windows.h>:
#include <restartmanager.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "storage/files.h"
#include "storage/in_use.h"
#include "storage/text.h"

namespace storage {

namespace {

bool HeldOpen(const std::string& path) {
  const HANDLE handle = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

// The Restart Manager's functions, from its library loaded at their first use: the program
// needs them only when a file is held.
struct RestartManager {
  using Start = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR[]);
  using End = DWORD(WINAPI*)(DWORD);
  using Register = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT,
                                  LPCWSTR[]);
  using List = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO[], LPDWORD);
  Start start = nullptr;
  End end = nullptr;
  Register add = nullptr;
  List list = nullptr;
};

template <typename Function>
Function Find(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

const RestartManager* LoadRestartManager() {
  static const RestartManager manager = [] {
    RestartManager found;
    const HMODULE library = ::LoadLibraryW(L"rstrtmgr.dll");
    if (library == nullptr) return found;
    found.start = Find<RestartManager::Start>(library, "RmStartSession");
    found.end = Find<RestartManager::End>(library, "RmEndSession");
    found.add = Find<RestartManager::Register>(library, "RmRegisterResources");
    found.list = Find<RestartManager::List>(library, "RmGetList");
    return found;
  }();
  const bool complete = manager.start != nullptr && manager.end != nullptr &&
                        manager.add != nullptr && manager.list != nullptr;
  return complete ? &manager : nullptr;
}

// The executable's path of the process `id`; "" when the system does not give it.
std::string ExecutableOf(DWORD id) {
  const win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process.valid()) return "";
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (::QueryFullProcessImageNameW(process.get(), 0, path.data(), &size) == 0) return "";
  path.resize(size);
  return win::Utf8(path);
}

// The programs that hold `path` open, as the Restart Manager names them; one holder that names
// no program when it cannot (Wine's names none).
std::vector<FileHolder> HoldersOf(const std::string& path) {
  std::vector<FileHolder> holders;
  const RestartManager* manager = LoadRestartManager();
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (manager != nullptr && manager->start(&session, 0, key) == ERROR_SUCCESS) {
    const std::wstring wide = win::WidePath(path);
    LPCWSTR files[] = {wide.c_str()};
    std::vector<RM_PROCESS_INFO> found(8);
    UINT needed = 0;
    UINT count = static_cast<UINT>(found.size());
    DWORD reasons = 0;
    if (manager->add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      DWORD result = manager->list(session, &needed, &count, found.data(), &reasons);
      if (result == ERROR_MORE_DATA) {
        found.resize(needed);
        count = needed;
        result = manager->list(session, &needed, &count, found.data(), &reasons);
      }
      if (result != ERROR_SUCCESS) count = 0;
      for (UINT i = 0; i < count && i < found.size(); ++i) {
        // The executable's file name, as the task manager lists it; the name the Restart
        // Manager gives where the process's executable cannot be read.
        FileHolder holder;
        holder.file = path;
        holder.path = ExecutableOf(found[i].Process.dwProcessId);
        holder.program = holder.path.empty() ? win::Utf8(found[i].strAppName)
                                             : holder.path.substr(FolderPart(holder.path).size());
        holder.windows = true;
        holders.push_back(holder);
      }
    }
    manager->end(session);
  }
  // Every program is a Windows program here: one that is not named is another program.
  if (holders.empty()) holders.push_back(FileHolder{path, "", "", false});
  return holders;
}

void AddHolders(std::vector<FileHolder>& holders, const std::string& path) {
  if (!HeldOpen(path)) return;
  for (FileHolder& holder : HoldersOf(path)) holders.push_back(std::move(holder));
}

}  // namespace

std::vector<FileHolder> HeldOpenElsewhere(const std::string& file, const std::string& folder) {
  std::vector<FileHolder> holders;
  if (!file.empty()) AddHolders(holders, file);
  if (!folder.empty()) {
    for (const std::string& name : ListFolder(folder)) AddHolders(holders, folder + name);
  }
  return holders;
}

bool ProgramRuns(const std::string& name) {
  if (name.empty()) return false;
  const win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  const DWORD self = ::GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more != 0;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID != self && EqualsNoCase(win::Utf8(entry.szExeFile), name)) return true;
  }
  return false;
}

}  // namespace storage
