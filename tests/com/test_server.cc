// The test local server: serves the calculator out of process. Run with
// --regserver to register it, and by the runtime with --embedding.
#include <limits.h>
#include <stdlib.h>

#include <iostream>
#include <string_view>

#include "platform/com/registration.h"
#include "platform/com/remote/server.h"
#include "tests/com/calculator.h"

int main(int argc, char** argv) {
  using namespace velcom_test;
  velcom::TypeLibDesc lib = kVelcomTestTypeLib;
  lib.coclasses = lib.coclasses.subspan(1, 1);
  if (argc > 1 && std::string_view(argv[1]) == "--regserver") {
    char self[PATH_MAX];
    const bool ok = ::realpath("/proc/self/exe", self) != nullptr;
    return ok && velcom::Succeeded(velcom::RegisterLocalServer(lib, self)) ? 0 : 1;
  }
  if (velcom::remote::IsEmbeddingLaunch(argc, argv)) {
    const velcom::remote::ServedClass classes[] = {{CLSID_RemoteCalculator, &CreateCalculator}};
    return velcom::remote::ServeLocalServer(argc, argv, classes);
  }
  std::cerr << "usage: velcom_test_server --regserver\n";
  return 2;
}
