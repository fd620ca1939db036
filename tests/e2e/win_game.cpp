// A stand-in for the game in the Windows end-to-end test: it notes in "ran.txt" beside itself
// that it ran, with its process id so that the test can wait for it to end, and the folder it
// was started in; then it ends.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <filesystem>
#include <fstream>

int main() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const std::filesystem::path ran = std::filesystem::path(self).parent_path() / "ran.txt";
  const std::filesystem::path part = std::filesystem::path(ran).replace_extension(".part");
  std::ofstream(part, std::ios::binary) << "ran " << GetCurrentProcessId() << "\n"
                                        << std::filesystem::current_path().string() << "\n";
  // Whole once it is there: the test reads it as soon as it sees it.
  std::filesystem::rename(part, ran);
  return 0;
}
