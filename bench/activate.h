#pragma once

// One activation of the mod `title` through the window's handler, as a click on "Activate mod"
// makes it, that must end with its success message.
#include <string>
#include <vector>

#include "bench/support.h"
#include "support/scripted_dialogs.h"
#include "window/main.h"

namespace bench {

inline void Activate(Tfrm_main& window, platform::ScriptedDialogs& dialogs,
                     const std::string& title) {
  dialogs.shown.clear();
  window.lb_mod.SetItemIndex(window.lb_mod.IndexOf(title));
  window.bt_activateClick(&window.bt_activate);
  const std::vector<std::string> messages = dialogs.Messages();
  if (messages != std::vector<std::string>{title + " mod has been successfully activated"}) {
    Fail("the activation did not succeed: " +
         (messages.empty() ? std::string("no message") : messages.front()));
  }
}

}  // namespace bench
