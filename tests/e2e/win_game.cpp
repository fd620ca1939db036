// A stand-in for the game in the Windows end-to-end test: it notes in "ran.txt" beside itself
// that it ran, with its process id so that the test can wait for it to end, and ends.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>

int main() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::ofstream(std::filesystem::path(self).parent_path() / "ran.txt")
      << "ran " << GetCurrentProcessId() << "\n";
  return 0;
}
