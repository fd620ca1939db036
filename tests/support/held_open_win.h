#pragma once

// Another program that holds a file open (tandrivel_hold_file, built beside the test), for the
// Windows tests of what the program does with a file someone else has open.
#include <windows.h>

#include <string>

#include "storage/files.h"
#include "storage/win_text.h"

namespace storage_test {

// Another program that holds a file open, sharing it as told, until it is dropped: the helper
// beside the test, or a copy of it at `program`.
class HeldOpen {
 public:
  HeldOpen(const std::string& path, const char* share, const std::string& program = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr;
    HANDLE child_out = nullptr;
    if (::CreatePipe(&child_in, &input_, &inherit, 0) == 0 ||
        ::CreatePipe(&output_, &child_out, &inherit, 0) == 0) {
      return;
    }
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    const std::string helper =
        program.empty() ? storage::ProgramFolder() + "tandrivel_hold_file.exe" : program;
    std::wstring command = L"\"" + storage::win::Wide(helper) + L"\" \"" +
                           storage::win::Wide(path) + L"\" " + storage::win::Wide(share);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = child_out;
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessW(storage::win::Wide(helper).c_str(), command.data(), nullptr, nullptr, TRUE,
                         0, nullptr, nullptr, &startup, &process);
    const DWORD error = ::GetLastError();
    ::CloseHandle(child_in);
    ::CloseHandle(child_out);
    if (started == 0) {
      said_ = "cannot start " + helper + ": error " + std::to_string(error);
      return;
    }
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
    // Its first line says whether it holds the file; the end of its output, that it is gone.
    char c = 0;
    DWORD got = 0;
    while (::ReadFile(output_, &c, 1, &got, nullptr) != 0 && got == 1 && c != '\n') said_ += c;
    while (!said_.empty() && said_.back() == '\r') said_.pop_back();
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() { Release(); }

  bool holding() const { return said_ == "ready"; }
  const std::string& said() const { return said_; }

  // Ends the other program; it closes the file as it goes.
  void Release() {
    if (input_ != nullptr) ::CloseHandle(input_);
    input_ = nullptr;
    if (process_ != nullptr) {
      ::WaitForSingleObject(process_, INFINITE);
      ::CloseHandle(process_);
    }
    process_ = nullptr;
    if (output_ != nullptr) ::CloseHandle(output_);
    output_ = nullptr;
  }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE process_ = nullptr;
  std::string said_;
};

}  // namespace storage_test
