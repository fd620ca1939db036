// An activation's copy under Windows (or Wine), beside the system's own safe copy, in the same
// process, round after round in rotating order, each replacing the same archive in the same
// folder:
//   - the activation's copy: what "Activate mod" runs (storage::CopyFiles with the note of the
//     mod it makes active and the copy feedback's progress, then the step's record removed once
//     the mod is recorded);
//   - the plain copy: storage::CopyFileTold, as the reserve copy of the original patch is made;
//   - the floor: CopyFileW into a new file of the folder, FlushFileBuffers, then MoveFileExW over
//     the archive.
// Every copy is compared with the source afterwards, outside the time.
//
//   win_copy SOURCE FOLDER [ROUNDS]
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// <windows.h> names CopyFile and DeleteFile as macros; the program's functions are meant below.
#undef CopyFile
#undef DeleteFile

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "storage/files.h"
#include "window/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& text) {
  std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(
                        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0)),
                    L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        static_cast<int>(wide.size()));
  return wide;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The activation's copy, as the window makes it: the copy feedback hears the progress (its
// window shows once a copy takes half a second), the step keeps the note until the mod is
// recorded, and the replaced archive is let go at the end.
bool ActivationCopy(const std::string& source, const std::string& folder) {
  storage::ReplacedFiles replaced;
  storage::CopyResult copied;
  {
    platform::CopyFeedback feedback("mod.mpq");
    copied = storage::CopyFiles(
                 {{source, folder + window::kPatchArchive, 0}},
                 [&feedback](std::uint64_t done, std::uint64_t total) {
                   feedback.Progress(done, total);
                 },
                 &replaced, window::ActivationNote("Bench mod"))
                 .front();
  }
  if (!copied.ok()) return false;
  storage::CompleteSteps(folder);
  replaced.Release();
  return true;
}

bool PlainCopy(const std::string& source, const std::string& folder) {
  return storage::CopyFileTold(source, folder + window::kPatchArchive).ok();
}

// The system's own safe copy: a new file of the folder, on disk, then renamed over the archive.
bool FloorCopy(const std::string& source, const std::string& folder) {
  const std::wstring temporary = Wide(folder + "floor-copy.tmp");
  if (::CopyFileW(Wide(source).c_str(), temporary.c_str(), TRUE) == 0) return false;
  const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool flushed = file != INVALID_HANDLE_VALUE && ::FlushFileBuffers(file) != 0;
  if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!flushed) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return ::MoveFileExW(temporary.c_str(), Wide(folder + window::kPatchArchive).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

struct Contender {
  const char* name;
  std::function<bool(const std::string&, const std::string&)> copy;
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SOURCE FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string source = argv[1];
  std::string folder = argv[2];
  if (folder.back() != '\\') folder += '\\';
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const std::string target = folder + window::kPatchArchive;

  std::vector<Contender> contenders = {
      {"the activation's copy (record, progress)", ActivationCopy, {}},
      {"the program's plain copy", PlainCopy, {}},
      {"CopyFileW + FlushFileBuffers + MoveFileExW", FloorCopy, {}},
  };
  // A first round of each, untimed: the archive to replace is there, and the source is read
  // once, for all of them alike.
  for (Contender& c : contenders) {
    if (!c.copy(source, folder)) {
      std::fprintf(stderr, "%s failed\n", c.name);
      return 1;
    }
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      Contender& c = contenders[(k + static_cast<std::size_t>(round)) % contenders.size()];
      const Clock::time_point begin = Clock::now();
      const bool copied = c.copy(source, folder);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      if (!copied) {
        std::fprintf(stderr, "%s failed\n", c.name);
        return 1;
      }
      if (!storage::FilesEqual(source, target)) {
        std::fprintf(stderr, "%s made a copy that differs\n", c.name);
        return 1;
      }
      c.ms.push_back(ms);
    }
  }

  std::printf("median of %d rounds in rotating order, each replacing the archive:\n", rounds);
  for (const Contender& c : contenders) {
    std::printf("  %-44s %7.1f ms  (", c.name, Median(c.ms));
    for (std::size_t i = 0; i < c.ms.size(); ++i) std::printf(i == 0 ? "%.0f" : " %.0f", c.ms[i]);
    std::printf(")\n");
  }
  const double activation = Median(contenders[0].ms), plain = Median(contenders[1].ms),
               floor = Median(contenders[2].ms);
  std::printf("  ratio to the floor: activation %.2f, plain copy %.2f\n", activation / floor,
              plain / floor);
  const double ratio = activation / floor;
  std::printf(
      "SUMMARY windows activation copy: %.1f ms against the system's safe copy's %.1f ms "
      "(%.2fx); target within 1.05x: %s\n",
      activation, floor, ratio, ratio <= 1.05 ? "met" : "not met");
  return 0;
}
