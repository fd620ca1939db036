#pragma once

#include "platform/controls.h"

// Ends the desktop session under the running program, as the system does at log-off or
// shut-down: SIGTERM on Linux, the end-of-session messages to `form` on Windows. Call it from
// inside the event loop.
void EndTheSession(platform::Form& form);
