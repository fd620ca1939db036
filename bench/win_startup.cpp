// Start-up under Windows (or Wine): starts a program again and again and measures the time from
// its start to its first painted window, for the program, for its fair floor (the program's
// settings key and backup folders opened, a window with the program's manifest, its background
// picture and its ten standard controls) and for that floor with a push button for each of the
// program's plates and its logo, in the same run, in an order that turns from run to run.
//
//   win_startup PROGRAM FAIR_FLOOR [RUNS]
//
// A window counts as painted once it is shown and its thread answers a message: both programs
// paint their window before they first wait for messages.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::wstring WindowsPath(const char* given) {
  std::string path = given;
  if (!path.empty() && path.front() == '/') {
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    path = "Z:" + path;
  }
  return std::wstring(path.begin(), path.end());
}

struct Search {
  DWORD pid;
  HWND found;
};

HWND ShownWindowOf(DWORD pid) {
  Search search{pid, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // The window shown with a size (the program's taskbar window has none and owns it).
        RECT frame{};
        GetWindowRect(window, &frame);
        if (owner == s->pid && IsWindowVisible(window) && frame.right > frame.left &&
            frame.bottom > frame.top) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Milliseconds from the start of `program` (with `arguments`) to its first painted window;
// negative on failure.
double StartUp(const std::wstring& program, const std::wstring& arguments = L"") {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  const auto begin = std::chrono::steady_clock::now();
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  double ms = -1;
  const auto limit = begin + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < limit) {
    HWND window = ShownWindowOf(process.dwProcessId);
    DWORD_PTR answer = 0;
    if (window != nullptr &&
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
               .count();
      break;
    }
    Sleep(1);
  }
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM FAIR_FLOOR [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const std::wstring program = WindowsPath(argv[1]), floor = WindowsPath(argv[2]);
  struct Start {
    const wchar_t* arguments;
    bool is_program;
    std::vector<double> ms;
  };
  Start starts[] = {{L"", false, {}}, {L"--plates", false, {}}, {L"", true, {}}};
  constexpr int kStarts = static_cast<int>(std::size(starts));
  for (int i = 0; i < runs; ++i) {
    // Each run begins with the next of them, so that each starts first, second and last as
    // often: none always meets the machine as the one before it leaves it.
    for (int k = 0; k < kStarts; ++k) {
      Start& start = starts[(i + k) % kStarts];
      const double ms = StartUp(start.is_program ? program : floor, start.arguments);
      if (ms < 0) {
        std::fprintf(stderr, "a start failed\n");
        return 1;
      }
      start.ms.push_back(ms);
    }
  }
  const double floor_median = Median(starts[0].ms), plates_median = Median(starts[1].ms),
               program_median = Median(starts[2].ms);
  std::printf("start-up to the first painted window, median of %d runs in rotating order:\n", runs);
  std::printf(
      "  fair floor (the settings key and folders, the manifest, the background picture, ten "
      "standard controls): %.1f ms\n",
      floor_median);
  std::printf("  the same with a button for each plate and the logo (19 controls): %.1f ms\n",
              plates_median);
  std::printf("  tandrivel.exe: %.1f ms\n", program_median);
  std::printf("  ratio to the fair floor: %.2f, to the floor with the plates: %.2f\n",
              program_median / floor_median, program_median / plates_median);
  std::printf(
      "SUMMARY windows start-up: %.1f ms against the fair floor's %.1f ms (%.2fx) and "
      "against its %.1f ms with the plates as buttons (%.2fx)\n",
      program_median, floor_median, program_median / floor_median, plates_median,
      program_median / plates_median);
  return 0;
}
