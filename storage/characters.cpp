// Replacing characters' files in a folder. The same on every platform.
#include "storage/characters.h"

#include <algorithm>

namespace storage {

bool CharacterOutcome::whole() const {
  return !not_kept && std::all_of(files.begin(), files.end(),
                                  [](const FileOutcome& file) { return file.result.ok(); });
}

std::vector<CharacterOutcome> ReplaceCharacters(const CharacterChange& change,
                                                const std::vector<CharacterVersion>& versions,
                                                const CopyProgress& progress,
                                                ReplacedFiles* replaced) {
  std::vector<std::string> names;
  for (const CharacterVersion& version : versions) names.push_back(version.name);
  const std::vector<std::vector<std::string>> present_of =
      FilesOfCharacters(ListFolder(change.folder), names);

  struct Planned {
    std::vector<std::string> targets;  // one for each file of the version
    std::vector<bool> same;            // the target holds the same bytes already
    std::vector<std::string> removed;  // the files there that go
  };
  std::vector<Planned> plans(versions.size());
  std::vector<CharacterOutcome> outcomes(versions.size());
  HistoryBatch kept_sets;
  for (std::size_t c = 0; c < versions.size(); ++c) {
    const CharacterVersion& version = versions[c];
    const std::vector<std::string>& present = present_of[c];
    Planned& plan = plans[c];
    plan.targets = TargetNames(present, version.files);
    std::vector<Replacing> replacing;
    for (const std::string& file : present) replacing.push_back({file, {}});
    for (std::size_t i = 0; i < version.files.size(); ++i) {
      const std::string source = version.folder + version.files[i];
      const bool same = FilesEqual(source, change.folder + plan.targets[i]);
      plan.same.push_back(same);
      for (Replacing& file : replacing) {
        if (file.name == plan.targets[i]) {
          file.replacement = source;
          file.same = same;
        }
      }
    }
    for (Replacing& file : replacing) {
      file.removed = change.exact && file.replacement.empty();
      if (file.removed && FileExists(change.folder + file.name)) plan.removed.push_back(file.name);
    }
    // The program's own folder keeps what it loses; of the game's, the character is kept whole.
    if (change.keep == HistoryKeep::kMove) {
      std::erase_if(replacing, [](const Replacing& file) {
        return file.replacement.empty() && !file.removed;
      });
    }
    outcomes[c].name = version.name;
    // What these copies replace or remove goes into the history first; nothing of the character
    // changes when it cannot.
    if (HistoryKept kept = KeepInHistory(change.history, version.name, change.folder, replacing,
                                         change.keep, kept_sets);
        !kept) {
      outcomes[c].not_kept = std::move(kept);
    }
  }
  // The new sets are on disk before any file kept in them is replaced.
  kept_sets.Flush();

  std::vector<CopyJob> jobs;
  struct Where {
    std::size_t character;
    std::size_t file;  // in the outcome's files
  };
  std::vector<Where> where;
  for (std::size_t c = 0; c < versions.size(); ++c) {
    const CharacterVersion& version = versions[c];
    CharacterOutcome& outcome = outcomes[c];
    if (!outcome.not_kept) {
      if (HistoryKept kept = kept_sets.Kept(version.name); !kept) outcome.not_kept = kept;
    }
    const Planned& plan = plans[c];
    for (std::size_t i = 0; i < version.files.size(); ++i) {
      const std::string source = version.folder + version.files[i];
      outcome.files.push_back({source, change.folder + plan.targets[i], {}});
      if (outcome.not_kept || plan.same[i]) continue;
      // What is no file is never copied, and holds back nothing of the rest.
      const std::size_t group = FileExists(source) ? c : CopyJob::kAlone;
      where.push_back({c, outcome.files.size() - 1});
      jobs.push_back({source, change.folder + plan.targets[i], group});
    }
    for (const std::string& file : plan.removed) {
      outcome.files.push_back({{}, change.folder + file, {}});
      if (outcome.not_kept) continue;
      where.push_back({c, outcome.files.size() - 1});
      jobs.push_back({{}, change.folder + file, c, true});
    }
  }
  const std::vector<CopyResult> copied = CopyFiles(jobs, progress, replaced);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    outcomes[where[j].character].files[where[j].file].result = copied[j];
  }
  // The oldest sets go once the copies are made, never the one they were read from.
  kept_sets.Finish(change.reading);
  return outcomes;
}

}  // namespace storage
