// Switching sets of characters in and out of the game's saves folder. The same on every
// platform; what it needs of the file system is in files.h and files_backend.h.
#include "storage/character_sets.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "storage/files_backend.h"
#include "storage/steps.h"
#include "storage/temp_names.h"

namespace storage {

namespace {

// The record, a move a line, all the moves out of the saves folder before those into it:
//   tandrivel switch
//   note <text>
//   mode rename|copy
//   out <from> <ready> <to>
//   in <from> <ready> <to>
//   end
// with full paths, written as EscapeRecordText does; <ready> is "-" where the file is renamed.
// A record without its last line was cut short while it was written: its step had not begun.
constexpr std::string_view kFirstLine = "tandrivel switch";
constexpr std::string_view kLastLine = "end";
constexpr std::string_view kNoReady = "-";

struct Move {
  std::string from;
  std::string ready;  // a complete copy of `from` beside `to`; "" where `from` is renamed
  std::string to;
  bool into_saves = false;
};

struct Record {
  std::string note;
  bool copy = false;
  std::vector<Move> moves;
};

std::string Write(const Record& record) {
  std::string text(kFirstLine);
  text += "\nnote " + EscapeRecordText(record.note) + "\n";
  text += record.copy ? "mode copy\n" : "mode rename\n";
  for (const Move& move : record.moves) {
    text += move.into_saves ? "in " : "out ";
    text += EscapeRecordText(move.from) + " ";
    text += (move.ready.empty() ? std::string(kNoReady) : EscapeRecordText(move.ready)) + " ";
    text += EscapeRecordText(move.to) + "\n";
  }
  text += kLastLine;
  text += "\n";
  return text;
}

std::optional<Record> Read(std::string_view text) {
  Record record;
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() < 4 || lines.front() != kFirstLine || lines.back() != kLastLine) {
    return std::nullopt;
  }
  if (!lines[1].starts_with("note ")) return std::nullopt;
  const auto note = UnescapeRecordText(lines[1].substr(5));
  if (!note) return std::nullopt;
  record.note = *note;
  if (lines[2] != "mode copy" && lines[2] != "mode rename") return std::nullopt;
  record.copy = lines[2] == "mode copy";
  for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    Move move;
    if (line.starts_with("in ")) {
      move.into_saves = true;
      line.remove_prefix(3);
    } else if (line.starts_with("out ")) {
      line.remove_prefix(4);
    } else {
      return std::nullopt;
    }
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto from = UnescapeRecordText(line.substr(0, first));
    const std::string_view ready_text = line.substr(first + 1, second - first - 1);
    const auto ready = ready_text == kNoReady ? std::optional<std::string>(std::string())
                                              : UnescapeRecordText(ready_text);
    const auto to = UnescapeRecordText(line.substr(second + 1));
    if (!from || !ready || !to || from->empty() || to->empty()) return std::nullopt;
    if (record.copy == ready->empty()) return std::nullopt;
    move.from = *from;
    move.ready = *ready;
    move.to = *to;
    record.moves.push_back(std::move(move));
  }
  return record;
}

// The files of `folder` that belong to a set: every file but the program's own.
std::vector<std::string> SetFiles(const std::string& folder) {
  std::vector<std::string> files;
  if (folder.empty()) return files;
  for (std::string& name : ListFolder(folder)) {
    if (IsTemporaryName(name) || IsStepRecordName(name) || IsSwitchRecordName(name)) continue;
    if (FileExists(folder + name)) files.push_back(std::move(name));
  }
  return files;
}

// Makes the moves of `record` that are not made yet, from what is on disk: the record's own
// step and its completion after a kill are the same walk. The moves out of the saves folder
// come before those into it. A renamed file comes in only under a name that is free there; a
// copy comes in only once every file that goes out has left, so that no file that came in is
// taken for one that went (a name of one set may be a name of the other in another letter case,
// one file where letter case is ignored). True when every move is made.
bool MakeMoves(const Record& record, const std::vector<std::string>& folders) {
  bool done = true;
  const bool coming =
      record.copy && std::any_of(record.moves.begin(), record.moves.end(), [](const Move& move) {
        return move.into_saves && !FileExists(move.ready);
      });
  for (const bool into_saves : {false, true}) {
    for (const Move& move : record.moves) {
      if (move.into_saves != into_saves) continue;
      if (!record.copy) {
        if (!FileExists(move.to) && FileExists(move.from)) {
          done = RenameFolderNew(move.from, move.to).ok() && done;
        }
        continue;
      }
      if (FileExists(move.ready)) done = RenameOver(move.ready, move.to).ok() && done;
    }
    if (!record.copy) continue;
    // The copies are in place before their sources go. Once a copy has come into the saves
    // folder, the files that went out have left it.
    FlushFolders(folders);
    if (!into_saves && coming) continue;
    for (const Move& move : record.moves) {
      if (move.into_saves != into_saves || FileExists(move.ready) || !FileExists(move.from))
        continue;
      const CopyResult removed = DeleteFileTold(move.from);
      done = (removed.ok() || removed.error == FileError::kNotFound) && done;
    }
    FlushFolders(folders);
    // Nothing comes in while a file that goes out is still there.
    if (!done) return false;
  }
  if (!record.copy) FlushFolders(folders);
  return done;
}

std::vector<std::string> FoldersOf(const Record& record) {
  std::vector<std::string> folders;
  for (const Move& move : record.moves) {
    for (const std::string* path : {&move.from, &move.to}) {
      std::string folder = FolderPart(*path);
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
      }
    }
  }
  return folders;
}

}  // namespace

SwitchOutcome SwitchCharacters(const SetSwitch& change) {
  using State = SwitchOutcome::State;
  SwitchOutcome outcome;
  const std::vector<std::string> going = SetFiles(change.saves);
  const std::vector<std::string> coming = SetFiles(change.in);
  // Nothing that waits in `out` is replaced.
  for (const std::string& waiting : SetFiles(change.out)) {
    for (const std::string& name : going) {
      if (SameFileName(waiting, name)) {
        outcome.state = State::kNothingMoved;
        outcome.occupied = true;
        outcome.path = change.out + waiting;
        outcome.cause = {FileError::kOther, 0};
        return outcome;
      }
    }
  }
  if (const CopyResult made = CreateFolders(change.out); !made.ok()) {
    return {State::kNothingMoved, change.out, made};
  }

  Record record;
  record.note = change.note;
  record.copy = !SameFileSystem(change.saves, change.out) ||
                (!coming.empty() && !SameFileSystem(change.in, change.saves));
  for (const std::string& name : going) {
    record.moves.push_back({change.saves + name, {}, change.out + name, false});
  }
  for (const std::string& name : coming) {
    record.moves.push_back({change.in + name, {}, change.saves + name, true});
  }
  const std::vector<std::string> folders = FoldersOf(record);
  const auto remove_ready = [&record] {
    for (const Move& move : record.moves) {
      if (!move.ready.empty()) DeleteFile(move.ready);
    }
  };
  if (record.copy) {
    // Every file is copied, whole and on disk, beside its new place before anything moves.
    for (Move& move : record.moves) {
      move.ready = TemporaryNameFor(move.to);
      const CopyResult copied = CopyFileTold(move.from, move.ready);
      if (!copied.ok()) {
        move.ready.clear();
        remove_ready();
        const bool source = copied.file == FailedFile::kSource;
        return {State::kNothingMoved, source ? move.from : FolderPart(move.to), copied};
      }
    }
    FlushFolders(folders);
  }

  CopyResult failure;
  OwnFile record_file;
  for (int attempt = 0; attempt < 100 && !record_file.valid(); ++attempt) {
    record_file = OwnFile::Create(SwitchRecordNameIn(change.records), Write(record), failure);
    if (!record_file.valid() && failure.error != FileError::kOther) break;
  }
  if (!record_file.valid()) {
    remove_ready();
    return {State::kNothingMoved, change.records, failure};
  }
  FlushFolders({change.records});

  // The first move that fails, before any other has been made, leaves everything as it was. A
  // rename that fails later is undone with the ones before it where they can be.
  for (std::size_t i = 0; i < record.moves.size(); ++i) {
    const Move& move = record.moves[i];
    // Copied, the files come in once those that go have left the saves folder (MakeMoves).
    if (record.copy && move.into_saves && i > 0) break;
    const CopyResult moved =
        record.copy ? RenameOver(move.ready, move.to) : RenameFolderNew(move.from, move.to);
    if (moved.ok()) continue;
    bool undone = !record.copy || i == 0;
    for (std::size_t k = i; undone && k-- > 0;) {
      undone = RenameFolderNew(record.moves[k].to, record.moves[k].from).ok();
    }
    if (!undone) {
      // The record completes the step the next time.
      return {State::kUnfinished, move.from, moved};
    }
    remove_ready();
    FlushFolders(folders);
    record_file.Remove();
    FlushFolders({change.records});
    return {State::kNothingMoved, move.from, moved};
  }
  // The walk makes the rest, finding the renames made already, and the copies' sources go.
  if (!MakeMoves(record, folders))
    return {State::kUnfinished, change.saves, {FileError::kOther, 0}};
  // The set that came in has left its folder.
  if (!change.in.empty()) RemoveFolder(change.in);
  return outcome;
}

std::vector<std::string> CompleteSwitches(const std::string& records) {
  std::vector<std::string> notes;
  std::vector<std::string> names;
  for (const std::string& name : ListFolder(records)) {
    if (IsSwitchRecordName(name)) names.push_back(name);
  }
  for (const std::string& name : names) {
    std::string text;
    OwnFile record_file = OwnFile::OpenUnheld(records + name, text);
    if (!record_file.valid()) continue;  // a running switch's
    const std::optional<Record> record = Read(text);
    if (!record) {
      // Cut short while it was written, before anything of its step moved.
      record_file.Remove();
      continue;
    }
    if (!MakeMoves(*record, FoldersOf(*record))) continue;
    record_file.Remove();
    FlushFolders({records});
    notes.push_back(record->note);
  }
  return notes;
}

bool SwitchPending(const std::string& records) {
  const std::vector<std::string> names = ListFolder(records);
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& name) { return IsSwitchRecordName(name); });
}

}  // namespace storage
