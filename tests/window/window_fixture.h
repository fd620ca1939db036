#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "storage/files.h"
#include "storage/settings_store.h"
#include "support/scripted_dialogs.h"
#include "support/scripted_menus.h"
#include "support/temp_dir.h"
#include "window/main.h"
#include "window/paths.h"
#include "window/session_end.h"
#include "window/settings_world.h"

// The first line of each message: what failed, without the cause the lines after it give.
inline std::vector<std::string> FirstLines(const std::vector<std::string>& messages) {
  std::vector<std::string> lines;
  for (const std::string& message : messages)
    lines.push_back(message.substr(0, message.find('\n')));
  return lines;
}

// Reaches the window's private helpers for tests.
struct WindowTestAccess {
  static void ProcessSaves(Tfrm_main& w, const std::string& name, int mode) {
    w.ProcessSaves(name, mode);
  }
  static void RefreshModList(Tfrm_main& w) { w.RefreshModList(); }
  static const std::string& SelTitle(const Tfrm_main& w) { return w.sel_title; }
};

// Records what the program asks of the desktop, answering as told.
class RecordingShell : public platform::ShellService {
 public:
  struct Call {
    std::string what;  // "open" or "start"
    std::string target;
    std::string verb;
    int show;
    std::string folder;
  };
  RecordingShell() { platform::SetShellService(this); }
  ~RecordingShell() override { platform::SetShellService(nullptr); }
  RecordingShell(const RecordingShell&) = delete;
  RecordingShell& operator=(const RecordingShell&) = delete;

  int Open(const std::string& target, const std::string& verb, int show,
           const std::string& folder) override {
    calls.push_back({"open", target, verb, show, folder});
    cause_ = open_result > 32 ? "" : open_cause;
    return open_result;
  }
  bool StartProgram(const std::string& path, int show, const std::string& folder) override {
    calls.push_back({"start", path, "", show, folder});
    cause_ = start_result ? "" : start_cause;
    return start_result;
  }
  std::string FailureCause() const override { return cause_; }

  int open_result = 42;
  bool start_result = true;
  // What each says when it fails.
  std::string open_cause, start_cause;
  std::vector<Call> calls;

 private:
  std::string cause_;
};

// A fresh world for every test: a program folder, a settings folder, a game folder with its
// executable, patch archive and saves folder, and a current folder of its own; the dialogs and
// the desktop scripted. The window is created by Start(), after the test has laid out what the
// program should find.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    const std::string separator(1, storage::kPathSeparator);
    program = root / "program" + separator;
    game = root / "game" + separator;
    saves = game + "save" + separator;
    exe = game + "Game.exe";
    backup_saves = program + "backup" + separator + "save" + separator;
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(saves);
    std::filesystem::create_directories(root / "cwd");
    WriteFile(exe, "game");
    WriteFile(game + "Patch_D2.mpq", "original patch");
    UseFreshSettings(root.path().string());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root / "cwd");
    app_.emplace();
    app_->SetTitle("Tandrivel");
  }

  ~WindowTest() override {
    window_.reset();
    // The files the window's copies replaced are let go before the test's folders go.
    window::FinishLettingGo();
    app_->ProcessEvents();
    app_.reset();
    std::filesystem::current_path(old_cwd_);
    ForgetSettings();
  }

  // `relative` ("save/Hero.d2s") with the separator the program puts in its paths.
  static std::string Native(std::string relative) {
    for (char& c : relative) {
      if (c == '/') c = storage::kPathSeparator;
    }
    return relative;
  }

  // The settings file the window uses, where the settings are a file.
  std::string StorePath() const { return SettingsFile(root.path().string()); }

  // A store on the window's settings, to preset or inspect them.
  std::unique_ptr<storage::SettingsStore> OpenStore(
      const std::string& key = "Software\\Kelvasto\\Orrikan") {
    auto store = OpenSettings(root.path().string());
    store->OpenKey(key, true);
    return store;
  }
  void Preset(const std::string& name, const std::string& value) {
    OpenStore()->WriteString(name, value);
  }
  std::string Stored(const std::string& name,
                     const std::string& key = "Software\\Kelvasto\\Orrikan") {
    return OpenStore(key)->ReadString(name);
  }
  bool Has(const std::string& name, const std::string& key = "Software\\Kelvasto\\Orrikan") {
    return OpenStore(key)->ValueExists(name);
  }

  // A mod archive in its own folder below the test's root.
  std::string MakeMod(const std::string& relative, const std::string& content) {
    const std::string path = root / relative;
    WriteFile(path, content);
    return path;
  }

  Tfrm_main& Start() {
    window_ = std::make_unique<Tfrm_main>(program);
    return *window_;
  }
  Tfrm_main& w() { return *window_; }
  // Runs the started window in the event loop until the desktop session ends under it.
  int RunToTheSessionsEnd() {
    platform::RunSoon([this] { EndTheSession(*window_); });
    return app_->Run(*window_);
  }
  bool Terminated() const { return app_->Terminated(); }

  TempDir root_dir;
  const TempDir& root = root_dir;
  std::string program, game, saves, exe, backup_saves;
  platform::ScriptedDialogs dialogs;
  // Every menu answers from its script: none waits for a player.
  platform::ScriptedMenus menus;
  RecordingShell shell;

 private:
  std::filesystem::path old_cwd_;
  std::optional<platform::Application> app_;
  std::unique_ptr<Tfrm_main> window_;
};
