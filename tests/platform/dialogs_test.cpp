// The dialogs: the file-open dialog object, the scripted dialogs of the tests, the Qt boxes and
// file dialog, and the desktop service.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui_test.h"
#include "platform/backend.h"
#include "platform/dialogs.h"
#include "platform/qt_backend.h"
#include "platform/shell.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

using platform::FileDialogRequest;
using platform::ScriptedDialogs;
using Kind = ScriptedDialogs::Shown::Kind;

const char* const kModFilter = "Diablo 2 mod file (*.mpq)|*.mpq";

TEST(FileOpenDialog, KeepsTheLastChosenFileAcrossACancel) {
  ScriptedDialogs dialogs;
  dialogs.AnswerOpenFile("/games/mods/zeta/Patch_D2.mpq");
  dialogs.AnswerOpenFile(std::nullopt);
  platform::FileOpenDialog dialog("Select mod file", kModFilter);
  dialog.SetInitialDir("/games/Diablo II/Game.exe");

  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/games/mods/zeta/Patch_D2.mpq");
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/games/mods/zeta/Patch_D2.mpq");

  ASSERT_EQ(dialogs.file_requests.size(), 2u);
  const FileDialogRequest& first = dialogs.file_requests[0];
  EXPECT_EQ(first.title, "Select mod file");
  EXPECT_EQ(first.filter, kModFilter);
  EXPECT_EQ(first.initial_dir, "/games/Diablo II/Game.exe");
  EXPECT_EQ(first.file_name, "");
  EXPECT_EQ(dialogs.file_requests[1].file_name, "/games/mods/zeta/Patch_D2.mpq")
      << "the dialog starts with the name chosen last";
  EXPECT_TRUE(dialogs.unanswered.empty());
}

TEST(ScriptedDialogs, AnswersInTurnRecordsAllAndReportsWhatItCouldNotAnswer) {
  ScriptedDialogs dialogs;
  dialogs.AnswerYesNo(true);
  dialogs.AnswerYesNo(false);
  dialogs.AnswerOpenFile("/a.mpq");

  platform::Dialogs().Message("Mod was activated.");
  EXPECT_TRUE(platform::Dialogs().AskYesNo("Remove Zeta?", "Confirm"));
  EXPECT_FALSE(platform::Dialogs().AskYesNo("Restore saves?", "Confirm"));
  EXPECT_FALSE(platform::Dialogs().AskYesNo("Overwrite?", "Question")) << "none left: No";
  EXPECT_EQ(platform::Dialogs().OpenFile({"Select mod file", kModFilter, "/g", ""}), "/a.mpq");
  EXPECT_EQ(platform::Dialogs().OpenFile({"Select exe", "Exe files|*.exe", "", ""}), std::nullopt);
  platform::Dialogs().Error("Access denied");

  const std::vector<std::pair<Kind, std::string>> expected = {
      {Kind::Message, "Mod was activated."}, {Kind::YesNo, "Remove Zeta?"},
      {Kind::YesNo, "Restore saves?"},       {Kind::YesNo, "Overwrite?"},
      {Kind::OpenFile, "Select mod file"},   {Kind::OpenFile, "Select exe"},
      {Kind::Error, "Access denied"},
  };
  ASSERT_EQ(dialogs.shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(dialogs.shown[i].kind, expected[i].first) << i;
    EXPECT_EQ(dialogs.shown[i].text, expected[i].second) << i;
  }
  EXPECT_EQ(dialogs.shown[1].caption, "Confirm");
  EXPECT_EQ(dialogs.shown[4].caption, "/g") << "a file dialog records its initial folder";
  EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"Mod was activated."});
  EXPECT_EQ(dialogs.Errors(), std::vector<std::string>{"Access denied"});
  EXPECT_EQ(dialogs.unanswered.size(), 2u);
}

TEST(ScriptedDialogs, PutsThePreviousServiceBack) {
  ScriptedDialogs outer;
  {
    ScriptedDialogs inner;
    platform::Dialogs().Message("inner");
    EXPECT_TRUE(outer.shown.empty());
  }
  platform::Dialogs().Message("outer");
  EXPECT_EQ(outer.Messages(), std::vector<std::string>{"outer"});
}

TEST(ScriptedDialogs, AHandlerAskingForAFileForeverEndsInsteadOfHanging) {
  ScriptedDialogs dialogs;
  platform::FileOpenDialog dialog("Select mod file", kModFilter);
  int asked = 0;
  EXPECT_THROW(
      {
        while (asked < 100000 && !dialog.Execute()) ++asked;
      },
      std::runtime_error);
  EXPECT_GE(asked, 10);
  EXPECT_LE(asked, 1000);

  // Only cancels in a row count: an answer in between starts the count again.
  ScriptedDialogs patient;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < asked; ++i) EXPECT_FALSE(dialog.Execute());
    patient.AnswerOpenFile("/a.mpq");
    EXPECT_TRUE(dialog.Execute());
  }
}

// Each filter becomes Qt's "description (patterns)", and the dialog shows the description
// exactly as written, with no patterns added to it.
TEST_F(GuiTest, FileDialogFiltersShowTheirDescriptionAsWritten) {
  const struct {
    const char* filter;
    QStringList expected;
    QStringList shown;
  } cases[] = {
      {"Diablo 2 mod file (*.mpq)|*.mpq",
       {"Diablo 2 mod file (*.mpq) (*.[mM][pP][qQ])"},
       {"Diablo 2 mod file (*.mpq)"}},
      {"Exe files|*.exe", {"Exe files (*.[eE][xX][eE])"}, {"Exe files"}},
      {"Diablo 2 mod file (*.mpq)|*.mpq|Exe files|*.exe",
       {"Diablo 2 mod file (*.mpq) (*.[mM][pP][qQ])", "Exe files (*.[eE][xX][eE])"},
       {"Diablo 2 mod file (*.mpq)", "Exe files"}},
      {"Archives|*.mpq;*.zip", {"Archives (*.[mM][pP][qQ] *.[zZ][iI][pP])"}, {"Archives"}},
      {"Pictures|*.bmp; *.png", {"Pictures (*.[bB][mM][pP] *.[pP][nN][gG])"}, {"Pictures"}},
      {"All files (*.*)|*.*", {"All files (*.*) (*)"}, {"All files (*.*)"}},
      {"|*.txt", {"*.txt (*.[tT][xX][tT])"}, {"*.txt"}},
      {"Saves|Hero2.d2s;*.[dD]2s", {"Saves ([hH][eE][rR][oO]2.[dD]2[sS] *.[dD]2[sS])"}, {"Saves"}},
      {"No pattern|", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(platform::QtNameFilters(c.filter), c.expected);
    QFileDialog dialog;
    platform::ConfigureFileDialog(dialog, {"Title", c.filter, "", ""});
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    // With no filter at all the dialog shows a default of its own.
    if (!c.shown.isEmpty()) {
      EXPECT_EQ(shown, c.shown);
    }
  }
}

// The patterns of the program's filters stand for names in any letter case, as on the game's
// platform; the desktop's choosers (GTK's, the portal's) match a pattern's letters exactly.
TEST(QtNameFilters, PatternsMatchTheirNamesInEveryLetterCase) {
  const struct {
    const char* filter;
    std::vector<const char*> matching;
    std::vector<const char*> other;
  } cases[] = {
      {kModFilter,
       {"LOUD.MPQ", "loud.mpq", "Loud.Mpq", "Patch_D2.mpq", "x.mPq"},
       {"loud.mpq.txt", "loud.mp", "loudmpq", "loud.mpqx"}},
      {"Exe files|*.exe",
       {"GAME2.EXE", "Game.exe", "diablo ii.Exe", "Ü.EXE"},
       {"game.exe.lnk", "game.ex", "game.exe~"}},
      {"Archives|*.mpq;*.zip", {"A.ZIP", "b.Mpq"}, {"c.rar", "d.zip.bak"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    const QStringList filters = platform::QtNameFilters(c.filter);
    ASSERT_EQ(filters.size(), 1);
    // The patterns as the dialogs take them: from the last parentheses, apart at spaces.
    const QString& filter = filters.front();
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    ASSERT_GE(open, 0);
    const QStringList patterns =
        filter.mid(open + 1, filter.size() - open - 2).split(QLatin1Char(' '));
    const auto matches = [&patterns](const char* name) {
      for (const QString& pattern : patterns) {
        const QRegularExpression expression(
            QRegularExpression::wildcardToRegularExpression(pattern));
        if (expression.match(QString::fromUtf8(name)).hasMatch()) return true;
      }
      return false;
    };
    for (const char* name : c.matching) EXPECT_TRUE(matches(name)) << name;
    for (const char* name : c.other) EXPECT_FALSE(matches(name)) << name;
  }
}

class QtDialogs : public GuiTest {
 protected:
  // Runs `inspect` on the modal dialog once it is up, however long that takes: the look goes
  // on from the dialog's own event loop. A dialog that never comes leaves nothing waiting (the
  // call returns by itself, and the test checks that `inspect` ran).
  void WhenModal(const std::function<void(QWidget*)>& inspect) {
    QTimer::singleShot(0, &context_, [this, inspect] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        inspect(modal);
      } else {
        WhenModal(inspect);
      }
    });
  }

  TempDir dir;

 private:
  QObject context_;
};

TEST_F(QtDialogs, BoxesShowTheirTextCaptionAndButtons) {
  platform::DialogService& qt = platform::ToolkitDialogs();
  const struct {
    const char* name;
    std::function<bool()> show;
    QMessageBox::StandardButton press;
    bool result;
    QString title, text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button;  // what Enter presses
  } cases[] = {
      {"message",
       [&] {
         qt.Message("File of Zeta mod was not found.\r\nPlease restart program.");
         return true;
       },
       QMessageBox::Ok, true, "Tandrivel",
       "File of Zeta mod was not found.\nPlease restart program.", QMessageBox::NoIcon,
       QMessageBox::Ok, QMessageBox::Ok},
      {"yes", [&] { return qt.AskYesNo("Remove <Zeta>?", "Confirm"); }, QMessageBox::Yes, true,
       "Confirm", "Remove <Zeta>?", QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No},
      {"no", [&] { return qt.AskYesNo("Remove Zeta?", "Confirm"); }, QMessageBox::No, false,
       "Confirm", "Remove Zeta?", QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No},
      {"no to a question with Yes as its default",
       [&] { return qt.AskYesNo("Use it?", "Reserve copy", platform::YesNoDefault::kYes); },
       QMessageBox::No, false, "Reserve copy", "Use it?", QMessageBox::Question,
       QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
      {"error",
       [&] {
         qt.Error("Access denied");
         return true;
       },
       QMessageBox::Ok, true, "Tandrivel", "Access denied", QMessageBox::Critical, QMessageBox::Ok,
       QMessageBox::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool inspected = false;
    WhenModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      inspected = true;
      EXPECT_EQ(box->windowTitle(), c.title);
      EXPECT_EQ(box->text(), c.text);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->standardButtons(), c.buttons);
      EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.default_button));
      box->button(c.press)->click();
    });
    EXPECT_EQ(c.show(), c.result);
    EXPECT_TRUE(inspected);
  }
}

struct StartCase {
  const char* name;
  std::string initial_dir;  // relative to the test's folder; "" for none
  std::string file_name;    // likewise
  std::string directory;    // where the dialog opens, "" for Qt's own choice
  std::string selected;     // the file it starts with, "" for none
};

TEST_F(QtDialogs, TheFileDialogStartsWhereTheRequestSays) {
  WriteFile(dir / "game/Game.exe", "game");
  WriteFile(dir / "mods/zeta/Patch_D2.mpq", "zeta");
  const StartCase cases[] = {
      {"a folder", "game", "", "game", ""},
      {"a file's folder, with the file", "game/Game.exe", "", "game", "game/Game.exe"},
      {"nothing there", "missing/Game.exe", "", "", ""},
      {"the last file chosen wins", "game/Game.exe", "mods/zeta/Patch_D2.mpq", "mods/zeta",
       "mods/zeta/Patch_D2.mpq"},
  };
  const auto path = [this](const std::string& relative) {
    return relative.empty() ? std::string() : dir / relative;
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    QFileDialog dialog;
    platform::ConfigureFileDialog(dialog, {"Select mod file", "Diablo 2 mod file (*.mpq)|*.mpq",
                                           path(c.initial_dir), path(c.file_name)});
    EXPECT_FALSE(dialog.testOption(QFileDialog::DontUseNativeDialog))
        << "the desktop's own dialog is used where there is one";
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog.windowTitle(), "Select mod file");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"Diablo 2 mod file (*.mpq) (*.[mM][pP][qQ])"});
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    EXPECT_TRUE(dialog.filter().testFlag(QDir::Hidden)) << "~/.wine is a hidden folder";

    // Without a folder of its own it opens where Qt's dialog opens by itself.
    const QString expected_dir = c.directory.empty() ? QFileDialog().directory().absolutePath()
                                                     : QString::fromStdString(path(c.directory));
    EXPECT_EQ(dialog.directory().absolutePath(), QDir(expected_dir).absolutePath());
    const QStringList selected = dialog.selectedFiles();
    if (c.selected.empty()) {
      for (const QString& file : selected)
        EXPECT_FALSE(QFileInfo(file).isFile()) << file.toStdString();
    } else {
      EXPECT_EQ(selected, QStringList{QString::fromStdString(path(c.selected))});
    }
  }
}

// Qt's own dialog finds a game in a Wine prefix: its sidebar holds the home folder and the
// prefixes under it, and nothing that is no prefix.
TEST_F(QtDialogs, TheFileDialogsSidebarHoldsTheHomeFolderAndItsWinePrefixes) {
  const std::string home = dir / "home";
  for (const char* prefix :
       {".wine", "Games/Alpha", "Games/.hidden", ".local/share/wineprefixes/d2"}) {
    std::filesystem::create_directories(home + "/" + prefix + "/drive_c");
  }
  std::filesystem::create_directories(home + "/Games/Screenshots");  // no prefix
  std::filesystem::create_directories(home + "/.local/share/wineprefixes/empty");
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  setenv("HOME", home.c_str(), 1);
  QFileDialog dialog;
  platform::ConfigureFileDialog(dialog,
                                {"Show the file that starts the game", "Exe files|*.exe", "", ""});
  setenv("HOME", saved.c_str(), 1);

  QStringList places;
  for (const QUrl& url : dialog.sidebarUrls()) places << url.toLocalFile();
  const QString h = QString::fromStdString(home);
  EXPECT_EQ(places, (QStringList{h, h + "/.wine", h + "/Games/.hidden", h + "/Games/Alpha",
                                 h + "/.local/share/wineprefixes/d2"}));
}

// Qt's own dialog, told to match a name's letters exactly as GTK's chooser and the desktop
// portal do, lists a game whose executable is written in capitals, and no file of another kind.
TEST_F(QtDialogs, QtsOwnDialogListsTheGameInAnyLetterCase) {
  const std::string game = dir / "game";
  for (const char* name : {"GAME2.EXE", "Setup.Exe", "tool.exe", "readme.txt", "GAME2.EXE.txt"}) {
    WriteFile(game + "/" + name, "x");
  }
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  auto* model = dialog.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QString folder = QDir(QString::fromStdString(game)).absolutePath();
  // The model reads the folder on a thread of its own: the look waits until it has.
  QEventLoop loop;
  bool loaded = false;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& path) {
    if (QDir(path).absolutePath() != folder) return;
    loaded = true;
    loop.quit();
  });
  platform::ConfigureFileDialog(
      dialog, {"Show the file that starts the game", "Exe files|*.exe", game, ""});
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFilter(dialog.filter() | QDir::CaseSensitive);
  if (!loaded) loop.exec();

  const QModelIndex parent = model->index(folder);
  ASSERT_TRUE(parent.isValid());
  QStringList listed;
  for (int row = 0; row < model->rowCount(parent); ++row) {
    listed << model->fileName(model->index(row, 0, parent));
  }
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"GAME2.EXE", "Setup.Exe", "tool.exe"}));
}

TEST_F(QtDialogs, TheFileDialogReturnsTheChosenFileOrNothing) {
  const std::string mod = dir / "mods/Patch_D2.mpq";
  WriteFile(mod, "zeta");
  platform::DialogService& qt = platform::ToolkitDialogs();
  const FileDialogRequest request{"Select mod file", kModFilter, dir / "mods", ""};

  int shown = 0;
  WhenModal([&shown](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    ++shown;
    dialog->reject();
  });
  EXPECT_EQ(qt.OpenFile(request), std::nullopt);

  WhenModal([&mod, &shown](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    ++shown;
    dialog->selectFile(QString::fromStdString(mod));
    // The dialog's own accept() checks the name against its folder model, which a thread of its
    // own fills: depending on which comes first it would refuse the name and stay open. The
    // plain acceptance takes the name as typed, which is what the Open button hands on.
    dialog->QDialog::accept();
  });
  EXPECT_EQ(qt.OpenFile(request), mod);
  EXPECT_EQ(shown, 2);
}

// The content of a file a started program writes (whole: it renames it into place), once it is
// there. Bounded only so that a
// program that never runs fails the test rather than hanging it.
std::string WaitForFile(const std::string& path) {
  for (int i = 0; i < 6000 && !std::filesystem::exists(path); ++i) QThread::msleep(10);
  return std::filesystem::exists(path) ? ReadFile(path) : std::string("<never written>");
}

// Stands in for the desktop's opener of one kind of address.
class Opener : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(GuiTest, TheDesktopOpensWebAddressesAndExistingFilesOnly) {
  TempDir dir;
  const std::string readme = dir / "Read me.txt";
  WriteFile(readme, "text");
  Opener opener;
  for (const char* scheme : {"https", "file"}) {
    QDesktopServices::setUrlHandler(scheme, &opener, "open");
  }
  platform::ShellService& shell = platform::ToolkitShell();

  EXPECT_EQ(shell.Open("https://example.org/mods?page=2", "", 4), 42);
  EXPECT_EQ(shell.Open(readme, "open", 1), 42);
  EXPECT_EQ(shell.Open(dir / "missing.txt", "open", 1), 2);
  EXPECT_EQ(shell.Open("", "open", 1), 2);
  for (const char* scheme : {"https", "file"}) QDesktopServices::unsetUrlHandler(scheme);

  ASSERT_EQ(opener.opened.size(), 2u);
  EXPECT_EQ(opener.opened[0], QUrl("https://example.org/mods?page=2"));
  EXPECT_EQ(opener.opened[1], QUrl::fromLocalFile(QString::fromStdString(readme)));
}

TEST(DesktopShell, StartsTheProgramItselfNeverACommandLine) {
  TempDir dir;
  const std::string marker = dir / "started";
  const std::string program = dir / "Game.sh";
  WriteFile(program, "#!/bin/sh\necho started > '" + marker + ".part' && /bin/mv '" + marker +
                         ".part' '" + marker + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  platform::ShellService& shell = platform::ToolkitShell();

  EXPECT_TRUE(shell.StartProgram(program, 1));
  EXPECT_FALSE(shell.StartProgram(program + " -w", 1)) << "no arguments read from the path";
  EXPECT_FALSE(shell.StartProgram(dir / "missing", 1));
  EXPECT_FALSE(shell.StartProgram("", 1));
  EXPECT_EQ(WaitForFile(marker), "started\n");
}

// A Windows program goes to wine from the PATH, never to the desktop's opener (which starts, says
// it succeeded, and then finds nothing to open it with): in the folder asked for, and in the Wine
// prefix that holds it. Without a wine that starts, opening it fails and the plain start is
// what is left.
TEST(DesktopShell, HandsAWindowsProgramToWineInItsFolderAndPrefix) {
  TempDir dir;
  const std::string bin = dir / "bin";
  std::filesystem::create_directories(bin);
  const std::string wine_marker = dir / "wine-ran";
  const auto make_wine = [&](const std::string& first_line) {
    WriteFile(bin + "/wine", first_line +
                                 "\nprintf '%s\\n' \"$@\" \"$PWD\" \"${WINEPREFIX-none}\" > '" +
                                 wine_marker + ".part' && /bin/mv '" + wine_marker + ".part' '" +
                                 wine_marker + "'\n");
    std::filesystem::permissions(bin + "/wine", std::filesystem::perms::owner_all);
  };
  make_wine("#!/bin/sh");
  // A game inside a Wine prefix, and one outside any (a drive_c without system.reg is none).
  const std::string prefix = dir / "prefix";
  WriteFile(prefix + "/system.reg", "WINE REGISTRY Version 2\n");
  const std::string in_prefix = prefix + "/drive_c/Diablo II/Game.EXE";  // any letter case
  WriteFile(in_prefix, "MZ not a program of this system");
  const std::string loose = dir / "loose/drive_c/Game/Game.exe";
  WriteFile(loose, "MZ not a program of this system");
  const std::string plain_marker = dir / "plain-ran";
  const std::string script = dir / "scripts/Plain.exe";
  WriteFile(script, "#!/bin/sh\necho \"$PWD\" > '" + plain_marker + ".part' && /bin/mv '" +
                        plain_marker + ".part' '" + plain_marker + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  Opener opener;
  QDesktopServices::setUrlHandler("file", &opener, "open");

  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  const char* old_prefix = std::getenv("WINEPREFIX");
  const std::string saved_prefix = old_prefix != nullptr ? old_prefix : "";
  unsetenv("WINEPREFIX");
  platform::ShellService& shell = platform::ToolkitShell();

  setenv("PATH", (bin + ":" + saved).c_str(), 1);
  EXPECT_EQ(shell.Open(in_prefix, "open", 1, prefix + "/drive_c/Diablo II/"), 42);
  EXPECT_EQ(WaitForFile(wine_marker),
            in_prefix + "\n" + prefix + "/drive_c/Diablo II\n" + prefix + "\n");
  std::filesystem::remove(wine_marker);
  EXPECT_EQ(shell.Open(loose, "open", 1, dir / "loose"), 42);
  EXPECT_EQ(WaitForFile(wine_marker), loose + "\n" + dir / "loose" + "\nnone\n");
  std::filesystem::remove(wine_marker);

  make_wine("#!/nonexistent/interpreter");  // there, but it cannot start
  EXPECT_EQ(shell.Open(in_prefix, "open", 1, ""), 2);
  setenv("PATH", (dir / "empty").c_str(), 1);  // no wine anywhere
  EXPECT_EQ(shell.Open(in_prefix, "open", 1, ""), 2);
  EXPECT_FALSE(shell.StartProgram(in_prefix, 0, ""))
      << "a file that is no program here cannot start";
  EXPECT_TRUE(shell.StartProgram(script, 0, dir / "scripts"));
  EXPECT_EQ(WaitForFile(plain_marker), dir / "scripts" + "\n");
  setenv("PATH", saved.c_str(), 1);
  if (old_prefix != nullptr) setenv("WINEPREFIX", saved_prefix.c_str(), 1);
  QDesktopServices::unsetUrlHandler("file");

  EXPECT_TRUE(opener.opened.empty()) << "the desktop's opener was asked to open a Windows program";
  EXPECT_FALSE(std::filesystem::exists(wine_marker)) << "a wine that cannot start ran";
  EXPECT_TRUE(platform::FailedGameStartKeepsProgramOpen());
}

// A program that does not start says why, in words for the player; one that starts leaves no
// cause behind.
TEST(DesktopShell, SaysWhyAProgramDoesNotStart) {
  TempDir dir;
  const std::string marker = dir / "ran";
  const std::string runs = dir / "Runs.sh";
  WriteFile(runs, "#!/bin/sh\necho ran > '" + marker + ".part' && /bin/mv '" + marker + ".part' '" +
                      marker + "'\n");
  std::filesystem::permissions(runs, std::filesystem::perms::owner_all);
  const std::string not_executable = dir / "Diablo II.sh";
  WriteFile(not_executable, "#!/bin/sh\n");
  const std::string broken = dir / "Broken.sh";
  WriteFile(broken, "#!/nonexistent/interpreter\n");
  std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
  struct Case {
    std::string path;
    bool started;
    std::string cause;  // how it begins
  };
  const std::vector<Case> cases = {
      {not_executable, false, "The file is not executable."},
      {dir / "missing", false, "The file does not exist."},
      {broken, false, "It could not be started: "},
      {runs, true, ""},
  };
  platform::ShellService& shell = platform::ToolkitShell();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(shell.StartProgram(c.path, 0, dir.path().string()), c.started);
    const std::string cause = shell.FailureCause();
    EXPECT_EQ(cause.rfind(c.cause, 0), 0u) << cause;
    if (c.cause.empty()) {
      EXPECT_EQ(cause, "");
    }
  }
  EXPECT_EQ(WaitForFile(marker), "ran\n");
}

}  // namespace

#include "dialogs_test.moc"
