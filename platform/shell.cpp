// The desktop service in use.
#include "platform/shell.h"

#include "platform/backend.h"

namespace platform {

namespace {
ShellService* installed = nullptr;
}  // namespace

ShellService& Shell() { return installed != nullptr ? *installed : ToolkitShell(); }

void SetShellService(ShellService* service) { installed = service; }

}  // namespace platform
