#include "window/main.h"
#include "platform/application.h"

// The entry routine: the application, its title, the main window, the event loop.
int main() {
  platform::Application application;
  application.SetTitle("Tandrivel");
  Tfrm_main frm_main;
  return application.Run(frm_main);
}
