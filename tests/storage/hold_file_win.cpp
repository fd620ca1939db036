// tandrivel_hold_file PATH none|read|all
// Opens the file PATH for reading, as another program (the game, an archive tool) would, sharing
// it with nobody, with readers, or with everyone; says "ready" on its standard output and keeps
// the file open until its standard input ends.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: tandrivel_hold_file PATH none|read|all\n", stderr);
    return 2;
  }
  DWORD share = 0;
  if (std::wcscmp(argv[2], L"read") == 0) share = FILE_SHARE_READ;
  if (std::wcscmp(argv[2], L"all") == 0) {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  }
  const HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("cannot open: error %lu\n", ::GetLastError());
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  char buffer[64];
  DWORD got = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  while (::ReadFile(input, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
