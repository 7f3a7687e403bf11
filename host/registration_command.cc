// velmora register / unregister: load a component library, check that it
// declares itself self-registering, and call its registration entry point.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "host/commands.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/version_resource.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The library beside the host, as the build and install trees lay it out.
std::string DefaultLibrary() {
  // readlink writes no terminator, so one byte is held back for the one added below.
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  // Without the link the path is taken from the current directory, not from the program's own.
  if (n <= 0) return "../lib/libvelmora.so";
  self[n] = '\0';
  // For a host at /opt/v/bin/velmora this joins to /opt/v/bin/../lib/libvelmora.so, which
  // normalizes to /opt/v/lib/libvelmora.so.
  return (fs::path(self).parent_path() / ".." / "lib" / "libvelmora.so").lexically_normal().string();
}

int RunRegistration(const std::string& given, bool install) {
  const std::string library = given.empty() ? DefaultLibrary() : given;
  std::error_code ec;
  // The error_code overload returns false for a path that cannot be examined, where the other one
  // would throw.
  if (!fs::is_regular_file(library, ec)) {
    std::cerr << "velmora: " << library << ": no such library\n";
    return kExitCallFailed;
  }
  // The marker is checked ahead of dlopen, because loading a library already runs its
  // initializers.
  auto version = velcom::ReadVersionResource(library);
  if (!version || !version->Has(velcom::kSelfRegisterMarker)) {
    std::cerr << "velmora: " << library << " does not declare itself self-registering ("
              << velcom::HrToString(velcom::SELFREG_E_CLASS) << ")\n";
    return kExitCallFailed;
  }
  // dlopen searches the system's library path for a name without a slash; the absolute form makes
  // it open the very file checked above.
  const std::string absolute = fs::absolute(library, ec).lexically_normal().string();
  // The handle closes the library on every return path, so it must stay in scope while the entry
  // point is in use. RTLD_NOW binds all symbols here, so an unresolved one fails as a load error
  // and not in the middle of registration.
  std::unique_ptr<void, int (*)(void*)> handle(::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL), ::dlclose);
  if (!handle) {
    std::cerr << "velmora: cannot load " << library << ": " << ::dlerror() << "\n";
    return kExitCallFailed;
  }
  const char* entry = install ? velcom::kDllRegisterServer : velcom::kDllUnregisterServer;
  auto fn = reinterpret_cast<velcom::DllRegisterServerFn>(::dlsym(handle.get(), entry));
  if (fn == nullptr) {
    std::cerr << "velmora: " << library << " has no " << entry << "\n";
    return kExitCallFailed;
  }
  const velcom::HRESULT hr = fn();
  if (velcom::Failed(hr)) {
    const auto info = velcom::TakeErrorInfo(hr);
    std::cerr << "velmora: " << entry << " failed: " << velcom::HrToString(hr) << " "
              << (info ? info->description : velcom::HrDescription(hr)) << "\n";
    return kExitCallFailed;
  }
  std::cout << (install ? "registered " : "unregistered ") << absolute << " (version " << version->Get("FileVersion")
            << ")\n";
  return kExitOk;
}

}  // namespace

void RegisterRegistrationCommands(CLI::App& app, CommandContext& context) {
  for (bool install : {true, false}) {
    auto* cmd =
        app.add_subcommand(install ? "register" : "unregister", install ? "Register a component library for this user"
                                                                        : "Remove a component library's registration");
    // The callback runs during parse, after this function has returned. The shared pointer it
    // captures keeps alive the string that the option writes to; the context is held by reference
    // and must outlive the parse.
    auto library = std::make_shared<std::string>();
    cmd->add_option("LIB", *library, "The library (default: ../lib/libvelmora.so beside this program)");
    cmd->callback([&context, library, install] { context.exit_status = RunRegistration(*library, install); });
  }
}

}  // namespace host
