#include "storage/temp_names.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>

#include "storage/files.h"

namespace storage {

namespace {

constexpr std::string_view kMark = ".tandrivel-";
constexpr std::size_t kSuffixLength = 6;
constexpr std::string_view kDigits = "abcdefghijklmnopqrstuvwxyz0123456789";

// A number that differs between two programs started at the same moment.
std::uint64_t ProcessSalt() {
  try {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  } catch (...) {
    // No source of randomness: the clock and where this program's data lies still differ.
    static const int anchor = 0;
    return reinterpret_cast<std::uintptr_t>(&anchor);
  }
}

std::string RandomSuffix() {
  static const std::uint64_t salt = ProcessSalt();
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::uint64_t x =
      salt ^ static_cast<std::uint64_t>(now) ^ (++counter * std::uint64_t{0x9E3779B97F4A7C15});
  x ^= x >> 31;
  x *= std::uint64_t{0xBF58476D1CE4E5B9};
  x ^= x >> 29;
  std::string suffix;
  for (std::size_t i = 0; i < kSuffixLength; ++i, x /= kDigits.size()) {
    suffix += kDigits[x % kDigits.size()];
  }
  return suffix;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target) {
  const std::string folder = FolderPart(target);
  std::string name = target.substr(folder.size());
  // The longest name a file may have (255 bytes, or 255 UTF-16 units that are at least as many
  // bytes): a long target's name is cut short in the temporary one, at a character's start.
  constexpr std::size_t kLongestName = 255;
  const std::size_t room = kLongestName - 1 - kMark.size() - kSuffixLength;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return folder + "." + name + std::string(kMark) + RandomSuffix();
}

bool IsTemporaryName(std::string_view name) {
  if (name.size() < 2 + kMark.size() + kSuffixLength || name.front() != '.') return false;
  if (name.substr(name.size() - kSuffixLength - kMark.size(), kMark.size()) != kMark) return false;
  return name.substr(name.size() - kSuffixLength).find_first_not_of(kDigits) ==
         std::string_view::npos;
}

namespace {

constexpr std::string_view kStepMark = ".tandrivel-step-";
constexpr std::string_view kSwitchMark = ".tandrivel-switch-";

bool IsRecordName(std::string_view name, std::string_view mark) {
  return name.size() == mark.size() + kSuffixLength && name.starts_with(mark) &&
         name.substr(mark.size()).find_first_not_of(kDigits) == std::string_view::npos;
}

}  // namespace

std::string StepRecordNameIn(const std::string& folder) {
  return folder + std::string(kStepMark) + RandomSuffix();
}

bool IsStepRecordName(std::string_view name) { return IsRecordName(name, kStepMark); }

std::string SwitchRecordNameIn(const std::string& folder) {
  return folder + std::string(kSwitchMark) + RandomSuffix();
}

bool IsSwitchRecordName(std::string_view name) { return IsRecordName(name, kSwitchMark); }

bool FirstLookForLeftovers(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  const std::lock_guard<std::mutex> lock(mutex);
  return seen.insert(folder.empty() ? "." : folder).second;
}

}  // namespace storage
