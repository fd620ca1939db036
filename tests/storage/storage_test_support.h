#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "storage/files.h"

namespace storage_test {

// The file system's path for a UTF-8 path of the program's (std::filesystem takes a plain string
// in the system's code page on Windows).
inline std::filesystem::path Native(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder of its own for one test, removed with everything in it afterwards. Its path
// ends with the platform's separator, and "/" in the names given to operator/ becomes it.
class TempFolder {
 public:
  // In `base` when given (another file system, say), else in the system's temporary folder.
  explicit TempFolder(std::filesystem::path base = {}) {
    if (base.empty()) base = std::filesystem::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path folder = base / ("tandrivel-" + std::to_string(random()));
      if (std::filesystem::create_directory(folder)) {
        path_ = Utf8(folder.lexically_normal());
        if (path_.back() != storage::kPathSeparator) path_ += storage::kPathSeparator;
        return;
      }
    }
    throw std::runtime_error("cannot make a temporary folder");
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(Native(path_), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Native(path_), ignored);
  }

  const std::string& path() const { return path_; }
  std::string operator/(std::string name) const {
    std::replace(name.begin(), name.end(), '/', storage::kPathSeparator);
    return path_ + name;
  }

  // The names in the folder (or in `sub` below it), sorted.
  std::vector<std::string> Entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Native(*this / sub))) {
      names.push_back(Utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

// One flag per copy of a batch: true where it succeeded.
inline std::vector<bool> Copied(const std::vector<storage::CopyResult>& results) {
  std::vector<bool> flags;
  for (const storage::CopyResult& result : results) flags.push_back(result.ok());
  return flags;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// `size` bytes that look like an archive's: the same for the same `salt`.
inline std::string Bytes(std::size_t size, unsigned salt) {
  std::mt19937 random(salt);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random() & 0xFFu);
  return data;
}

// A mod archive and the game's patch archive side by side in a fresh folder, for the copy tests.
class CopyFixture : public ::testing::Test {
 protected:
  TempFolder temp_;
  const std::string source_ = temp_ / "Mod.mpq";
  const std::string target_ = temp_ / "Patch_D2.mpq";
  const std::string sourceData_ = Bytes(3 * 1024 * 1024 + 17, 1);
  const std::string targetData_ = "the original patch archive";

  void SetUp() override {
    WriteText(source_, sourceData_);
    WriteText(target_, targetData_);
  }

  // The folder holds exactly these names: no temporary file was left behind.
  void ExpectOnly(const std::vector<std::string>& names) const {
    EXPECT_EQ(temp_.Entries(), names);
  }
};

}  // namespace storage_test
