// The client side of the bridge's interface: a typed proxy so that callers
// in other processes reach RunExport through the vtable.
#pragma once

namespace halyard {

// Registers the proxy with the runtime; safe to call more than once.
void RegisterClientProxy();

}  // namespace halyard
