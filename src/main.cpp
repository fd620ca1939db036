#include <cstdio>
#include <string>
#include <vector>

#include "platform/application.h"
#include "src/command_line.h"
#include "window/main.h"

namespace {

// Prints `text` on `stream`; false, having said why, when it cannot be written.
bool Print(const std::string& text, std::FILE* stream) {
  if (std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0) return true;
  std::perror(stream == stdout ? "tandrivel: cannot write to the standard output"
                               : "tandrivel: cannot write to the standard error");
  return false;
}

}  // namespace

// The entry routine: the application, its title, the main window, the event loop. The options
// that only print, and mistakes on the command line, are answered first, with no toolkit and no
// window.
int main(int argc, char** argv) {
  const command_line::Parsed parsed =
      command_line::Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (parsed.request) {
    case command_line::Request::kHelp:
      command_line::ReachTheConsole();
      return Print(command_line::HelpText(), stdout) ? 0 : 1;
    case command_line::Request::kVersion:
      command_line::ReachTheConsole();
      return Print(command_line::VersionText(), stdout) ? 0 : 1;
    case command_line::Request::kError:
      command_line::ReachTheConsole();
      Print(command_line::ErrorText(parsed), stderr);
      return 2;
    case command_line::Request::kRun:
      break;
  }
  platform::SetToolkitArguments(parsed.toolkit_arguments);
  platform::Application application;
  application.SetTitle("Tandrivel");
  Tfrm_main frm_main;
  return application.Run(frm_main);
}
