// Steps of several file changes in one folder, completed after a kill. The same on every
// platform; what it needs of the file system is in files_backend.h.
#include "storage/steps.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "storage/files_backend.h"
#include "storage/temp_names.h"

namespace storage {

namespace {

// The record, one change a line, each group's changes after a line "group":
//   tandrivel step
//   note <text>
//   group
//   remove <name>
//   rename <ready> <target>
//   end
// with bare names, and "%", space, tab, CR and LF in names and the note written as "%" and two
// hexadecimal digits. A record without its last line was cut short while it was written: its
// step had not begun.
constexpr std::string_view kFirstLine = "tandrivel step";
constexpr std::string_view kLastLine = "end";

}  // namespace

std::string EscapeRecordText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> UnescapeRecordText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t k = 1; k <= 2; ++k) {
      const char c = text[i + k];
      value *= 16;
      if (c >= '0' && c <= '9') {
        value += static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        value += static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

namespace {

struct Group {
  std::vector<std::string> removals;
  std::vector<std::pair<std::string, std::string>> renames;  // ready, target
};

struct Record {
  std::string note;
  std::vector<Group> groups;
};

std::string BareName(const std::string& folder, const std::string& path) {
  return path.substr(folder.size());
}

std::string Write(const Record& record) {
  std::string text(kFirstLine);
  text += "\nnote " + EscapeRecordText(record.note) + "\n";
  for (const Group& group : record.groups) {
    text += "group\n";
    for (const std::string& name : group.removals)
      text += "remove " + EscapeRecordText(name) + "\n";
    for (const auto& [ready, target] : group.renames) {
      text += "rename " + EscapeRecordText(ready) + " " + EscapeRecordText(target) + "\n";
    }
  }
  text += kLastLine;
  text += "\n";
  return text;
}

// The record in `text`; nothing when it is not whole, or not a record.
std::optional<Record> Read(std::string_view text) {
  Record record;
  bool first = true;
  bool ended = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short in its last line
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (ended) return std::nullopt;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    if (line == kLastLine) {
      ended = true;
      continue;
    }
    if (line == "group") {
      record.groups.emplace_back();
      continue;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view word = line.substr(0, space);
    const std::string_view rest = line.substr(space + 1);
    if (word == "note") {
      const auto note = UnescapeRecordText(rest);
      if (!note) return std::nullopt;
      record.note = *note;
    } else if (word == "remove" && !record.groups.empty()) {
      const auto name = UnescapeRecordText(rest);
      if (!name || name->empty()) return std::nullopt;
      record.groups.back().removals.push_back(*name);
    } else if (word == "rename" && !record.groups.empty()) {
      const std::size_t between = rest.find(' ');
      if (between == std::string_view::npos) return std::nullopt;
      const auto ready = UnescapeRecordText(rest.substr(0, between));
      const auto target = UnescapeRecordText(rest.substr(between + 1));
      if (!ready || !target || ready->empty() || target->empty()) return std::nullopt;
      record.groups.back().renames.emplace_back(*ready, *target);
    } else {
      return std::nullopt;
    }
  }
  if (!ended) return std::nullopt;
  return record;
}

// A name of a file of the folder: no separator in it, and no way up.
bool IsBareName(const std::string& name) {
  return name != "." && name != ".." && FolderPart(name).empty();
}

}  // namespace

StepResult MakeStep(const std::string& folder, const std::vector<StepChange>& changes,
                    const std::string& note) {
  StepResult step;
  step.results.resize(changes.size());
  // The changes of each group, in the order they are made: its removals, then its renames.
  std::vector<std::size_t> groups;
  for (const StepChange& change : changes) {
    if (std::find(groups.begin(), groups.end(), change.group) == groups.end()) {
      groups.push_back(change.group);
    }
  }
  std::vector<std::vector<std::size_t>> order(groups.size());
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (changes[i].ready.empty() != (pass == 0)) continue;
      const auto g = std::find(groups.begin(), groups.end(), changes[i].group) - groups.begin();
      order[static_cast<std::size_t>(g)].push_back(i);
    }
  }

  OwnFile record_file;
  if (changes.size() > 1 || !note.empty()) {
    Record record{note, std::vector<Group>(groups.size())};
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (const std::size_t i : order[g]) {
        if (changes[i].ready.empty()) {
          record.groups[g].removals.push_back(BareName(folder, changes[i].target));
        } else {
          record.groups[g].renames.emplace_back(BareName(folder, changes[i].ready),
                                                BareName(folder, changes[i].target));
        }
      }
    }
    CopyResult failure;
    for (int attempt = 0; attempt < 100 && !record_file.valid(); ++attempt) {
      record_file = OwnFile::Create(StepRecordNameIn(folder), Write(record), failure);
      if (!record_file.valid() && failure.error != FileError::kOther) break;
    }
    if (!record_file.valid()) {
      std::fill(step.results.begin(), step.results.end(), failure);
      return step;
    }
    // The record and the ready files' names are on disk before anything changes.
    FlushFolders({folder});
  }

  bool removed_any = false;
  for (const std::vector<std::size_t>& group : order) {
    bool changed_any = false;
    for (std::size_t k = 0; k < group.size(); ++k) {
      const std::size_t i = group[k];
      const StepChange& change = changes[i];
      CopyResult result;
      if (change.ready.empty()) {
        result = DeleteFileTold(change.target);
        if (result.error == FileError::kNotFound) result = {};
        removed_any = removed_any || result.ok();
      } else {
        result = RenameOver(change.ready, change.target);
      }
      step.results[i] = result;
      if (!result.ok() && !changed_any) {
        // Nothing of the group has changed yet: none of it is made, and its ready files go, so
        // that a later look at the record does not make it either.
        for (std::size_t rest = k + 1; rest < group.size(); ++rest) {
          step.results[group[rest]] = {FileError::kHeldBack, 0};
        }
        for (const std::size_t other : group) {
          if (!changes[other].ready.empty()) DeleteFile(changes[other].ready);
        }
        break;
      }
      changed_any = changed_any || result.ok();
      // A group cut in two stays recorded, with the ready files it still needs.
      step.unfinished = step.unfinished || (!result.ok() && record_file.valid());
    }
  }
  FlushFolders({folder});
  // A note's record stays until the caller has done what it says (CompleteSteps then removes it).
  if (record_file.valid() && !step.unfinished && note.empty()) {
    record_file.Remove();
    // A record found again would make its removals once more.
    if (removed_any) FlushFolders({folder});
  }
  return step;
}

std::vector<std::string> CompleteSteps(const std::string& folder) {
  std::vector<std::string> notes;
  for (const std::string& name : ListFolder(folder)) {
    if (!IsStepRecordName(name)) continue;
    std::string text;
    OwnFile record_file = OwnFile::OpenUnheld(folder + name, text);
    if (!record_file.valid()) continue;  // a running step's, or no record that can be read
    const std::optional<Record> record = Read(text);
    if (!record) {
      // Cut short while it was written, before anything of its step changed.
      record_file.Remove();
      continue;
    }
    bool well_formed = true;
    for (const Group& group : record->groups) {
      well_formed = well_formed && std::all_of(group.removals.begin(), group.removals.end(),
                                               [](const std::string& n) { return IsBareName(n); });
      for (const auto& [ready, target] : group.renames) {
        well_formed =
            well_formed && IsBareName(ready) && IsBareName(target) && IsTemporaryName(ready);
      }
    }
    if (!well_formed) continue;  // not one this program wrote: left alone
    bool done = true;
    bool changed = false;
    for (const Group& group : record->groups) {
      // While a ready file of the group is still there, the group was cut short: its removals
      // are made (again) and its ready files take their places. When none is left, every rename
      // was made, and the removals before them (or the group was given up whole).
      const bool cut_short =
          group.renames.empty() ||
          std::any_of(group.renames.begin(), group.renames.end(),
                      [&](const auto& rename) { return FileExists(folder + rename.first); });
      if (!cut_short) continue;
      changed = true;
      for (const std::string& removal : group.removals) {
        const CopyResult removed = DeleteFileTold(folder + removal);
        done = done && (removed.ok() || removed.error == FileError::kNotFound);
      }
      for (const auto& [ready, target] : group.renames) {
        if (FileExists(folder + ready)) {
          done = RenameOver(folder + ready, folder + target).ok() && done;
        }
      }
    }
    // What was completed is on disk before the record goes.
    if (changed) FlushFolders({folder});
    // A step that cannot be completed now (a file held) is tried again the next time.
    if (!done) continue;
    record_file.Remove();
    // A record found again would make its removals once more; one without any only says again
    // what is true.
    if (std::any_of(record->groups.begin(), record->groups.end(),
                    [](const Group& group) { return !group.removals.empty(); })) {
      FlushFolders({folder});
    }
    notes.push_back(record->note);
  }
  return notes;
}

}  // namespace storage
