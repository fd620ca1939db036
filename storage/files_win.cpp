#include "storage/win_text.h"
// <windows.h> names CopyFile and DeleteFile as macros for its own functions; the program's own
// functions of those names are meant below, and the system's are called by their "W" names.
#undef CopyFile
#undef DeleteFile

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "storage/files.h"
#include "storage/files_backend.h"
#include "storage/steps.h"
#include "storage/temp_names.h"

namespace storage {

const char kPathSeparator = '\\';

namespace {

using win::Handle;
using win::WidePath;

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;

// What a replaced file keeps of its target's attributes. Read-only is not among them: a copy
// never makes its target read-only (a read-only target is refused before anything is written).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

FileError KindOf(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return FileError::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return FileError::kInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return FileError::kDiskFull;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return FileError::kNotFound;
    case ERROR_FILENAME_EXCED_RANGE:
      return FileError::kNameTooLong;
    default:
      return FileError::kOther;
  }
}

// The failure that GetLastError(), as it is now, stands for.
CopyResult Failure(DWORD code = ::GetLastError()) { return {KindOf(code), static_cast<int>(code)}; }
// The same for the source of a copy, which could not be read.
CopyResult SourceFailure(CopyResult why) {
  why.file = FailedFile::kSource;
  return why;
}

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  return ::GetFileInformationByHandle(a, &first) != 0 &&
         ::GetFileInformationByHandle(b, &second) != 0 &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

// True when `path` names the file open as `file` (under any spelling or another link).
bool IsSameFile(HANDLE file, const std::wstring& path) {
  const Handle other(::CreateFileW(path.c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  return other.valid() && SameFile(file, other.get());
}

// Removes the temporary files that killed copies left in `folder`. One that a copy is still
// writing is open, and so cannot be opened for sole use here: it stays.
void RemoveLeftovers(const std::string& folder) {
  if (!FirstLookForLeftovers(folder)) return;
  // A step cut short needs the ready files it names: it is completed first.
  CompleteSteps(folder);
  for (const std::string& name : ListFolder(folder)) {
    if (!IsTemporaryName(name)) continue;
    const Handle leftover(
        ::CreateFileW(WidePath(folder + name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // Closing the handle deletes the file.
  }
}

// The file that a copy writes before it takes its target's place. It is open for writing and
// for its own renaming, shared only for that renaming, so that no other program reads it half
// written and no cleanup takes it for a leftover.
class Replacement {
 public:
  static std::unique_ptr<Replacement> Begin(const std::string& target, DWORD attributes) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryNameFor(target);
      Handle file(::CreateFileW(WidePath(name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, attributes | FILE_FLAG_SEQUENTIAL_SCAN,
                                nullptr));
      if (file.valid()) {
        return std::unique_ptr<Replacement>(
            new Replacement(target, std::move(name), std::move(file)));
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
  }

  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    // Still here: the copy failed. The handle shares deletion, so the file goes when it closes.
    if (!name_.empty()) ::DeleteFileW(WidePath(name_).c_str());
  }

  HANDLE handle() const { return file_.get(); }
  const std::string& TemporaryPath() const { return name_; }
  // The file took its target's place by other means, or stays for a later step to put there:
  // it is no longer removed when this goes.
  void Forget() { name_.clear(); }

  // Flushes the data to disk and moves the file over the target. On failure the target is as
  // it was (the destructor removes the temporary file), and GetLastError() says why.
  bool Commit() { return Flush() && Place(); }
  // Commit() in its two steps, for a batch.
  bool Flush() { return ::FlushFileBuffers(file_.get()) != 0; }
  bool Place() {
    if (::MoveFileExW(WidePath(name_).c_str(), WidePath(target_).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      return false;
    }
    name_.clear();
    return true;
  }

 private:
  Replacement(std::string target, std::string name, Handle file)
      : target_(std::move(target)), name_(std::move(name)), file_(std::move(file)) {}

  std::string target_;
  std::string name_;  // empty once it is the target
  Handle file_;
};

// Reads up to `size` bytes, fewer only at the end of the file; nothing on an error.
std::optional<DWORD> ReadFull(HANDLE file, char* buffer, DWORD size) {
  DWORD done = 0;
  while (done < size) {
    DWORD got = 0;
    if (::ReadFile(file, buffer + done, size - done, &got, nullptr) == 0) return std::nullopt;
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Copies all of `in` (at its start) to `out`, telling `progress` how far it has come. On failure
// `failed` says which file it was (GetLastError() why).
bool CopyData(HANDLE in, HANDLE out, std::uint64_t total, const CopyProgress& progress,
              FailedFile& failed) {
  constexpr DWORD kBufferSize = DWORD{256} << 10;
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  std::uint64_t copied = 0;
  if (progress) progress(0, total);
  for (;;) {
    DWORD got = 0;
    if (::ReadFile(in, buffer.get(), kBufferSize, &got, nullptr) == 0) {
      failed = FailedFile::kSource;
      return false;
    }
    if (got == 0) return true;
    for (DWORD done = 0; done < got;) {
      DWORD written = 0;
      if (::WriteFile(out, buffer.get() + done, got - done, &written, nullptr) == 0 ||
          written == 0) {
        failed = FailedFile::kTarget;
        return false;
      }
      done += written;
    }
    copied += got;
    if (progress) progress(copied, total);
  }
}

// A path for the folder functions, which want no separator at its end.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
         path[path.size() - 2] != ':') {
    path.pop_back();
  }
  return path;
}

}  // namespace

std::string FolderPart(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  if (last == std::string_view::npos) return {};
  return std::string(path.substr(0, last + 1));
}

std::string ProgramExePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A path that fills the buffer may have been cut short.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // A path of more than MAX_PATH characters comes with the "\\?\" prefix on some systems.
  if (buffer.starts_with(L"\\\\?\\UNC\\")) {
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.starts_with(L"\\\\?\\")) {
    buffer.erase(0, 4);
  }
  return win::Utf8(buffer);
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// The first part of a copy: checks the source and the target and writes the data to the file
// that will replace the target, which it returns; nothing, with `failure` saying why, when it
// fails. A target that is the source itself needs no copy: `unchanged` is set then.
std::unique_ptr<Replacement> WriteCopy(const std::string& source, const std::string& target,
                                       const CopyProgress& progress, CopyResult& failure,
                                       bool& unchanged) {
  unchanged = false;
  if (source.empty() || target.empty()) {
    failure = {FileError::kNotFound, ERROR_FILE_NOT_FOUND,
               source.empty() ? FailedFile::kSource : FailedFile::kTarget};
    return nullptr;
  }
  const Handle in(::CreateFileW(WidePath(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) {
    const DWORD error = ::GetLastError();
    // A folder cannot be opened like this.
    const DWORD attributes = ::GetFileAttributesW(WidePath(source).c_str());
    failure =
        SourceFailure(attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                          ? CopyResult{FileError::kNotAFile, 0}
                          : Failure(error));
    return nullptr;
  }
  // A device, a pipe or a console can be opened, and is no file.
  LARGE_INTEGER size{};
  if (::GetFileType(in.get()) != FILE_TYPE_DISK) {
    failure = SourceFailure({FileError::kNotAFile, 0});
    return nullptr;
  }
  if (::GetFileSizeEx(in.get(), &size) == 0) {
    failure = SourceFailure(Failure());
    return nullptr;
  }

  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  const std::wstring wide_target = WidePath(target);
  const DWORD old = ::GetFileAttributesW(wide_target.c_str());
  if (old != kNoAttributes) {
    if ((old & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      failure = {FileError::kNotAFile, 0};
      return nullptr;
    }
    if (IsSameFile(in.get(), wide_target)) {
      unchanged = true;
      return nullptr;
    }
    // Windows refuses to replace a read-only file, Wine does not: refuse it here on both.
    if ((old & FILE_ATTRIBUTE_READONLY) != 0) {
      failure = {FileError::kAccessDenied, ERROR_ACCESS_DENIED};
      return nullptr;
    }
    // A file that another program has open, for reading too, stays as it is: the game or an
    // archive tool may be using it.
    const Handle sole(::CreateFileW(wide_target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!sole.valid()) {
      failure = Failure();
      return nullptr;
    }
    if ((old & kKeptAttributes) != 0) attributes = old & kKeptAttributes;
  } else if (const DWORD error = ::GetLastError();
             error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    failure = Failure(error);
    return nullptr;
  }

  RemoveLeftovers(FolderPart(target));
  std::unique_ptr<Replacement> out = Replacement::Begin(target, attributes);
  if (out == nullptr) {
    failure = Failure();
    return nullptr;
  }
  FailedFile at = FailedFile::kTarget;
  if (!CopyData(in.get(), out->handle(), static_cast<std::uint64_t>(size.QuadPart), progress, at)) {
    failure = Failure();
    failure.file = at;
    return nullptr;
  }
  return out;
}

}  // namespace

std::vector<CopyResult> CopyFiles(const std::vector<CopyJob>& jobs, const CopyProgress& progress,
                                  ReplacedFiles* /*replaced*/, const std::string& note) {
  std::uint64_t total = 0;
  for (const CopyJob& job : jobs) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!job.remove &&
        ::GetFileAttributesExW(WidePath(job.source).c_str(), GetFileExInfoStandard, &data)) {
      total += (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  }
  std::vector<CopyResult> results(jobs.size());
  // Every file is written and flushed first, under its temporary name; only then do they take
  // their targets' places.
  std::vector<std::unique_ptr<Replacement>> written(jobs.size());
  std::uint64_t before = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].remove) {
      // Removed in its step, after a step cut short there is completed.
      RemoveLeftovers(FolderPart(jobs[i].target));
      continue;
    }
    std::uint64_t this_one = 0;
    bool unchanged = false;
    written[i] = WriteCopy(
        jobs[i].source, jobs[i].target,
        [&](std::uint64_t copied, std::uint64_t) {
          this_one = copied;
          if (progress) progress(before + copied, total);
        },
        results[i], unchanged);
    if (written[i] != nullptr && !written[i]->Flush()) {
      results[i] = Failure();
      written[i].reset();
    }
    before += this_one;
  }
  // A group that lost one of its copies changes none of its targets.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (results[i].ok() || jobs[i].group == CopyJob::kAlone) continue;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      if (jobs[k].group == jobs[i].group && results[k].ok()) {
        results[k] = {FileError::kHeldBack, 0};
        written[k].reset();
      }
    }
  }
  // Each folder's changes of groups are one step; a copy alone takes its place by itself.
  std::vector<std::string> step_folders;
  std::vector<std::vector<std::size_t>> step_jobs;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!results[i].ok() || (!jobs[i].remove && written[i] == nullptr)) continue;
    if (jobs[i].group == CopyJob::kAlone && note.empty()) {
      if (!written[i]->Place()) results[i] = Failure();
      continue;
    }
    const std::string folder = FolderPart(jobs[i].target);
    const auto at = static_cast<std::size_t>(
        std::find(step_folders.begin(), step_folders.end(), folder) - step_folders.begin());
    if (at == step_folders.size()) {
      step_folders.push_back(folder);
      step_jobs.emplace_back();
    }
    step_jobs[at].push_back(i);
  }
  for (std::size_t f = 0; f < step_folders.size(); ++f) {
    std::vector<StepChange> changes;
    for (const std::size_t i : step_jobs[f]) {
      changes.push_back({jobs[i].target,
                         jobs[i].remove ? std::string() : written[i]->TemporaryPath(),
                         jobs[i].group});
    }
    // The ready files are shared for deletion, and may be renamed while this holds them open.
    const StepResult step = MakeStep(step_folders[f], changes, note);
    for (std::size_t k = 0; k < step_jobs[f].size(); ++k) {
      const std::size_t i = step_jobs[f][k];
      results[i] = step.results[k];
      if (!jobs[i].remove && (results[i].ok() || step.unfinished)) written[i]->Forget();
    }
  }
  return results;
}

CopyResult CopyFileTold(const std::string& source, const std::string& target,
                        const CopyProgress& progress, ReplacedFiles* /*replaced*/) {
  CopyResult result;
  bool unchanged = false;
  const std::unique_ptr<Replacement> out = WriteCopy(source, target, progress, result, unchanged);
  if (out == nullptr) return result;
  if (!out->Commit()) return Failure();
  return {};
}

// Windows gives a replaced file's space back as the file goes.
void ReplacedFiles::Release() { held_.clear(); }

bool LinkNewName(const std::string& /*existing*/, const std::string& /*link*/) {
  // No second name: on Windows the names of one file share its read-only attribute and its open
  // handles, so a second name of a file that cannot be replaced (read-only, or held open by
  // another program) could not be removed again either. The file is copied instead.
  return false;
}

// Windows flushes no folder's entries on request; MOVEFILE_WRITE_THROUGH has the rename of a copy
// on disk before MoveFileExW returns.
void FlushFolders(const std::vector<std::string>& /*folders*/) {}

CopyResult RenameFolderNew(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced.
  return ::MoveFileExW(WidePath(WithoutTrailingSeparators(from)).c_str(),
                       WidePath(WithoutTrailingSeparators(to)).c_str(), MOVEFILE_WRITE_THROUGH) != 0
             ? CopyResult{}
             : Failure();
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  // The volume of each: the root of its drive, or of the folder a volume is mounted at.
  const auto volume = [](const std::string& folder) -> std::optional<std::wstring> {
    const std::wstring path = WidePath(WithoutTrailingSeparators(folder));
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == kNoAttributes || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return std::nullopt;
    }
    std::wstring root(MAX_PATH + 1, L'\0');
    if (::GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())) == 0) {
      return std::nullopt;
    }
    root.resize(std::wcslen(root.c_str()));
    return root;
  };
  const std::optional<std::wstring> first = volume(a);
  const std::optional<std::wstring> second = volume(b);
  return first && second &&
         ::CompareStringOrdinal(first->c_str(), -1, second->c_str(), -1, TRUE) == CSTR_EQUAL;
}

namespace {

// A folder open for sole use: while one is open, no other program can remove or rename it.
HANDLE OpenFolderAlone(const std::string& folder) {
  return ::CreateFileW(WidePath(WithoutTrailingSeparators(folder)).c_str(), GENERIC_READ, 0,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

FolderHold::FolderHold(const std::string& folder)
    : handle_(reinterpret_cast<long long>(OpenFolderAlone(folder))) {}

FolderHold::FolderHold(FolderHold&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<long long>(INVALID_HANDLE_VALUE))) {}

FolderHold::~FolderHold() { Release(); }

void FolderHold::Release() {
  const auto handle = reinterpret_cast<HANDLE>(
      std::exchange(handle_, reinterpret_cast<long long>(INVALID_HANDLE_VALUE)));
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
}

void RemoveLeftoverFolder(const std::string& folder) {
  {
    // A running copy that still fills it holds it.
    const Handle alone(OpenFolderAlone(folder));
    if (!alone.valid()) return;
  }
  const std::string inside = WithoutTrailingSeparators(folder) + "\\";
  for (const std::string& name : ListFolder(inside)) DeleteFile(inside + name);
  RemoveFolder(folder);
}

std::string GameFolderAdvice() {
  return "Close the game if it is running; otherwise start Tandrivel as administrator, or keep "
         "the game outside Program Files.";
}

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return {};
  std::wstring message(text, length);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return win::Utf8(message);
}

bool FilesEqual(const std::string& a, const std::string& b) {
  const auto open = [](const std::string& path) {
    return Handle(::CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  };
  const Handle first = open(a);
  const Handle second = open(b);
  LARGE_INTEGER first_size{};
  LARGE_INTEGER second_size{};
  if (!first.valid() || !second.valid() || ::GetFileType(first.get()) != FILE_TYPE_DISK ||
      ::GetFileType(second.get()) != FILE_TYPE_DISK ||
      ::GetFileSizeEx(first.get(), &first_size) == 0 ||
      ::GetFileSizeEx(second.get(), &second_size) == 0 ||
      first_size.QuadPart != second_size.QuadPart) {
    return false;
  }
  if (SameFile(first.get(), second.get())) return true;
  constexpr DWORD kBufferSize = DWORD{64} << 10;
  const std::unique_ptr<char[]> one(new char[kBufferSize]);
  const std::unique_ptr<char[]> other(new char[kBufferSize]);
  for (;;) {
    const std::optional<DWORD> got = ReadFull(first.get(), one.get(), kBufferSize);
    if (!got || ReadFull(second.get(), other.get(), kBufferSize) != got) return false;
    if (*got == 0) return true;
    if (std::memcmp(one.get(), other.get(), *got) != 0) return false;
  }
}

CopyResult DeleteFileTold(const std::string& path) {
  if (path.empty()) return Failure(ERROR_FILE_NOT_FOUND);
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {FileError::kNotAFile, 0};
  }
  return ::DeleteFileW(WidePath(path).c_str()) != 0 ? CopyResult{} : Failure();
}

bool CreateFolder(const std::string& path) { return CreateFolderTold(path).ok(); }

CopyResult CreateFolderTold(const std::string& path) {
  if (path.empty()) return Failure(ERROR_PATH_NOT_FOUND);
  return ::CreateDirectoryW(WidePath(WithoutTrailingSeparators(path)).c_str(), nullptr) != 0
             ? CopyResult{}
             : Failure();
}

CopyResult RenameOver(const std::string& from, const std::string& to) {
  return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
             ? CopyResult{}
             : Failure();
}

void OwnFile::Close() {
  if (handle_ != kNone) ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone)));
}

OwnFile OwnFile::Create(const std::string& path, std::string_view data, CopyResult& failure) {
  OwnFile file;
  // Shared with nobody while the step runs: a look at the folder by another running copy
  // cannot open it, and leaves it.
  HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    failure = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                  ? CopyResult{FileError::kOther, static_cast<int>(error)}
                  : Failure(error);
    return file;
  }
  file.path_ = path;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  DWORD written = 0;
  if (::WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) == 0 ||
      written != data.size() || ::FlushFileBuffers(handle) == 0) {
    failure = Failure();
    file.Remove();
  }
  return file;
}

OwnFile OwnFile::OpenUnheld(const std::string& path, std::string& data) {
  OwnFile file;
  HANDLE handle = ::CreateFileW(WidePath(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return file;
  file.path_ = path;
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  LARGE_INTEGER size{};
  constexpr LONGLONG kLargest = LONGLONG{16} << 20;  // no record is nearly as large
  if (::GetFileType(handle) != FILE_TYPE_DISK || ::GetFileSizeEx(handle, &size) == 0 ||
      size.QuadPart > kLargest) {
    file.Close();
    return file;
  }
  data.assign(static_cast<std::size_t>(size.QuadPart), '\0');
  const std::optional<DWORD> got = ReadFull(handle, data.data(), static_cast<DWORD>(data.size()));
  if (!got || *got != data.size()) file.Close();
  return file;
}

bool OwnFile::Remove() {
  if (handle_ == kNone) return false;
  Close();
  return ::DeleteFileW(WidePath(path_).c_str()) != 0;
}

bool RemoveFolder(const std::string& path) {
  return !path.empty() &&
         ::RemoveDirectoryW(WidePath(WithoutTrailingSeparators(path)).c_str()) != 0;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' &&
      pattern.back() != ':') {
    pattern += '\\';
  }
  pattern += '*';
  WIN32_FIND_DATAW found{};
  // Every entry is listed and matched by the program itself: the system's matcher would also
  // match the 8.3 short names of long names.
  const HANDLE search =
      ::FindFirstFileExW(WidePath(pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") names.push_back(win::Utf8(name));
  } while (::FindNextFileW(search, &found) != 0);
  ::FindClose(search);
  return names;
}

}  // namespace storage
