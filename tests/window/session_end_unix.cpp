/*
 * Raises SIGTERM in the running program itself; the form goes unused.
 */
#include <csignal>

#include "window/session_end.h"

void EndTheSession(platform::Form& /*form*/) { std::raise(SIGTERM); }
