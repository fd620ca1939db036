#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls.h"

// What every toolkit backend provides to the toolkit-neutral part of platform/, and what the
// neutral part keeps for the backends. Private to platform/.
namespace platform {

class Application;
class DialogService;
class MenuService;
class ShellService;
struct FileDialogRequest;

// The backend's own dialogs, menus and desktop services, used while no other service is
// installed.
DialogService& ToolkitDialogs();
MenuService& ToolkitMenus();
ShellService& ToolkitShell();

// The Application that exists right now, or nullptr.
Application* CurrentApplication();
void SetCurrentApplication(Application* application);
// The toolkit's own command-line options, as SetToolkitArguments was given them.
const std::vector<std::string>& ToolkitArguments();
// Whether the current application was asked to end.
bool TerminationRequested();
// The caption of plain messages and error boxes: the application's title.
std::string ApplicationTitle();

// The copy feedback's toolkit side: the wait cursor and the refusal of input for the whole copy,
// and the progress window (shown at most once per copy; `part` from 0 to 1). Updating the window
// lets the toolkit repaint.
void BeginCopyFeedback();
void EndCopyFeedback();
void ShowProgressWindow(const std::string& file_name);
void UpdateProgressWindow(double part);
void HideProgressWindow();

// Called once a window has closed (its close handler ran through): the main window's close ends
// the event loop.
void FormClosed(Form& form);

// A close of `form` that the system asks for: the user's ("Close window" on the taskbar button),
// or the end of the session (SIGTERM, the session manager, log-off or shut-down). Outside every
// event handler it runs at once; inside one it waits until the outermost returns (see
// ClosePending), and the boxes, dialogs and menus open meanwhile are closed as cancelled. The
// close then runs as Exit's does. At the end of the session its boxes are answered as cancelled
// without being shown, and when the close handler keeps the window the event loop ends anyway.
enum class CloseRequest : std::uint8_t { User, SessionEnd };
void RequestClose(Form& form, CloseRequest request);
// Forgets a close that waits for `form` (the window goes).
void ForgetCloseRequest(const Form& form);
// Closes every box, file dialog and menu the toolkit shows as if the user cancelled it: a
// question is answered No, a message is taken as read.
void CancelOpenBoxes();

// The backend's part of each kind of control, made for a new control inside `parent`. The
// control takes it.
Control::Impl* NewPictureImpl(Control& parent);
// A plate's part, made at `bounds`: a button to the keyboard and to screen readers, where the
// backend can.
Control::Impl* NewPlateImpl(Control& parent, const Rect& bounds);
Control::Impl* NewLabelImpl(Control& parent);
Control::Impl* NewEditImpl(Control& parent);
Control::Impl* NewListImpl(Control& parent, bool checkable);
Control::Impl* NewCheckBoxImpl(Control& parent);
Control::Impl* NewPushButtonImpl(Control& parent);
Control::Impl* NewPanelImpl(Control& parent);
Control::Impl* NewBevelImpl(Control& parent);
Control::Impl* NewFormImpl();

// The backend shows what the neutral part keeps: the control's hint, its cursor, its colours
// and font (its own or its parents'), a picture's image, a bevel's shape.
void ShowHint(Control& control);
void ShowCursor(Control& control);
void ShowLook(Control& control);
void ShowPicture(Picture& picture);
void ShowShape(Bevel& bevel);
// Makes a picture a link to the keyboard and to screen readers, where the backend can.
void ShowAsLink(Picture& picture);
// Tells screen readers that `label` names `control` and is read as its name only.
void ShowAccessibleLabel(Control& control, const Label& label);
// Takes the window of a form whose close handler ran through off the screen.
void HideClosedForm(Form& form);

// The font families the program names, each with the families that stand in for it, best
// first, on a machine that lacks it. A family the program does not name has none.
const std::vector<std::string>& ProgramFontFamilies();
const std::vector<std::string>& FontStandIns(std::string_view family);

// The name of a version of an asset: "plate.png" with "_disabled" is "plate_disabled.png".
std::string VariantName(std::string_view asset_name, std::string_view variant);

// The keys and buttons held during a mouse event, as the handlers read them.
struct MouseState {
  bool shift = false, alt = false, ctrl = false;
  bool left = false, right = false, middle = false;
};
// Shift 1, Alt 2, Ctrl 4, left button 8, right button 16, middle button 32.
int ShiftState(const MouseState& state);

// A release of the left button at (x, y) within a control of `width` x `height`, after a press
// on it, is a click; a release outside or of another button is none.
bool IsClick(bool left_button, int x, int y, int width, int height);

// One filter of a file dialog: its description as written and its patterns ("*.mpq").
struct FileFilter {
  std::string description;
  std::vector<std::string> patterns;
};
// "Description|*.a;*.b|Description|pattern": the filters with at least one pattern, in order. A
// filter without a description is described by its patterns.
std::vector<FileFilter> ParseFileFilter(std::string_view filter);

// Where a file dialog starts: the folder it shows and the name it has ready. The caller's
// initial folder may name a folder (shown) or a file (its folder shown, its name ready); the
// name chosen last, when there is one, is ready instead and may take the dialog to its folder.
struct DialogStart {
  std::string folder;
  std::string file;
};
enum class PathKind : std::uint8_t { None, Folder, File };
DialogStart StartOf(const FileDialogRequest& request, PathKind (*kind)(const std::string& path));

}  // namespace platform
