// Ctrl-C while a member runs: the member's own error path ends the call
// (removing what it had begun to write), rather than the signal ending the
// process and leaving its temporary files behind.
#pragma once

namespace host {

// From now on SIGINT sets the interrupt flag: the product sees it as run-time
// error 18 at its next message pump, and a call waiting for a server (the
// bridge) is cancelled at once, the server ended.
void EnableInterrupts();

}  // namespace host
