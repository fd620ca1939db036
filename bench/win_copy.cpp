// Activation's copy under Windows (or Wine): copies SOURCE over TARGET as an activation does
// (storage::CopyFile: a temporary file, flushed, then moved over the target) and prints the time.
//
//   win_copy SOURCE TARGET
#include <chrono>
#include <cstdio>
#include <string>

#include "storage/files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
    return 2;
  }
  const auto begin = std::chrono::steady_clock::now();
  const bool copied = storage::CopyFile(argv[1], argv[2]);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  if (!copied) {
    std::fprintf(stderr, "the copy failed\n");
    return 1;
  }
  std::printf("%.1f\n", ms);
  return 0;
}
