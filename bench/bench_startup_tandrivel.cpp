// Start-up driver: what the program's entry routine does, up to the window's first paint.
// Takes the program folder to use (ending with "/"); the settings follow XDG_CONFIG_HOME.
#include <cstdio>

#include "bench/shown.h"
#include "platform/application.h"
#include "window/main.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER/\n", argv[0]);
    return 2;
  }
  platform::Application application;
  application.SetTitle("Tandrivel");
  Tfrm_main form(argv[1]);
  if (application.Terminated()) return 1;
  bench::ShowAndSayShown([&form] { form.ShowCentred(); });
  return 0;
}
