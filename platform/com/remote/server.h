// The server side of local-server activation. A server executable calls
// ServeLocalServer from main() when it was started by the runtime: it creates
// the one object asked for, answers calls on the main thread until the
// client's last reference is gone (or the client is), then returns.
#pragma once

#include <span>

#include "platform/com/interfaces.h"

namespace velcom::remote {

struct ServedClass {
  CLSID clsid;
  HRESULT (*create)(REFIID iid, void** out);
};

// Whether the command line is the runtime's start of a server.
bool IsEmbeddingLaunch(int argc, char** argv);

// Serves one object; returns the process exit status.
int ServeLocalServer(int argc, char** argv, std::span<const ServedClass> classes);

}  // namespace velcom::remote
