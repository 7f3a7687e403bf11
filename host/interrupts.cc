#include "host/interrupts.h"

#include "platform/com/remote/channel.h"
#include "platform/sys/ui.h"

namespace host {

void EnableInterrupts() {
  velsys::InstallInterruptHandler();
  // The flag stays set, so the member still fails once the call returns.
  velcom::remote::SetWaitHook([] { return velsys::InterruptPending(); });
}

}  // namespace host
