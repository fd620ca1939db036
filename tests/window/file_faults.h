#pragma once

#include <memory>
#include <string>

// The faults the window's tests put in the way of its file operations, on the system at hand.

// Makes the file read-only, or writable again; true on success.
bool MakeReadOnly(const std::string& path);
bool MakeWritable(const std::string& path);

// Holds a file as another program would, so that it cannot be replaced meanwhile: an exclusive
// lock, or on Windows a handle that shares nothing. Let go when the object goes.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const;

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Makes every write past `bytes` into a file fail, as a full disk does, until it goes; null
// where the system has no such limit.
class FileSizeLimit {
 public:
  virtual ~FileSizeLimit() = default;
};
std::unique_ptr<FileSizeLimit> LimitFileSize(long bytes);

// Makes a named pipe at `path`; false where the system has none among files.
bool MakePipe(const std::string& path);

// How many files below `folder` this program holds open that have lost their last name (a
// replaced file not let go yet); -1 where the system does not tell.
int HeldReplacedFiles(const std::string& folder);
