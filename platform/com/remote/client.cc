/*
 * Runs automation objects in a separate server process and makes them usable through an ordinary
 * IDispatch pointer. The class factory starts one server per created object, and the proxy it
 * returns waits for the server's greeting before handing out an interface. After that, each
 * forwarded call is one request message followed by one reply on a private socket pair, written
 * and read field by field in a fixed order. When the transport fails, the proxy closes the channel
 * and kills the process, so later forwarded calls fail at once. Interfaces other than IUnknown and
 * IDispatch come from a mutex-guarded table of proxy factories shared by the process.
 */
#include "platform/com/remote/client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/remote/channel.h"
#include "platform/com/remote/wire.h"
#include "platform/sys/unique_fd.h"

extern char** environ;

namespace velcom::remote {
namespace {

constexpr std::chrono::milliseconds kStartTimeout{30000};

// One counter for proxies and their class factories alike, since ComObject requires a Module()
// that outlives its objects.
ModuleCounter& RuntimeObjects() {
  static ModuleCounter counter;
  return counter;
}

// Hold this for every use of Factories(), which does no locking itself.
std::mutex factories_mutex;
// GUID defines only equality, so the map orders its keys by their registry text.
std::map<IID, ProxyFactory, bool (*)(const IID&, const IID&)>& Factories() {
  static std::map<IID, ProxyFactory, bool (*)(const IID&, const IID&)> table(
      [](const IID& a, const IID& b) { return GuidToString(a) < GuidToString(b); });
  return table;
}

// The server process: ended and reaped on every path.
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { Stop(std::chrono::seconds(5)); }

  // On success the caller owns a channel to the running server, and pid_ is set for Stop to reap.
  // Success means only that the process was spawned; whether it works is learnt from its greeting.
  HRESULT Start(const std::string& exe, REFCLSID clsid, std::unique_ptr<Channel>* channel) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return CO_E_SERVER_EXEC_FAILURE;
    int child_end = pair[1];
    // The child finds its end at descriptor 3; dup2 onto itself would keep
    // close-on-exec, so move it out of the way first.
    if (child_end == kChildFd) {
      // The new descriptor is 4 or higher, so the dup2 below really copies it to 3, and the copy
      // loses close-on-exec and survives into the server.
      child_end = ::fcntl(pair[1], F_DUPFD_CLOEXEC, kChildFd + 1);
      ::close(pair[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, child_end, kChildFd);
    const std::string clsid_text = GuidToString(clsid);
    // argv points into these strings, so they must stay alive and unchanged until posix_spawn
    // returns.
    std::vector<std::string> args = {exe, "--embedding", "--clsid", clsid_text};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(child_end);
    // The parent's copy of the child's end is already closed here. If it stayed open, the socket
    // would never report end of file when the server dies, and a caller would wait out its full
    // timeout.
    if (rc != 0) {
      ::close(pair[0]);
      return CO_E_SERVER_EXEC_FAILURE;
    }
    pid_ = pid;
    *channel = std::make_unique<Channel>(pair[0]);
    return S_OK;
  }

  // Waits up to `grace` for the server to end by itself, then kills it.
  void Stop(std::chrono::milliseconds grace) {
    // Makes repeated stops harmless, for example Kill followed by the destructor. It also keeps -1
    // away from kill(), which would signal every process the user may signal.
    if (pid_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    if (!AwaitExit(deadline)) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      // A signal can interrupt the wait, and giving up then would leave a zombie.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    pid_ = -1;
  }
  void Kill() {
    // Stop then only has to reap, as SIGKILL is already on its way.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Stop(std::chrono::seconds(5));
  }
  pid_t pid() const { return pid_; }

 private:
  // Reaps the server if it ends by the deadline; false if it is still running
  // then. The server's exit is awaited on a process descriptor, so the wait
  // ends the moment it does (a server's last call returns just before it
  // exits); where the system has none, its state is looked at every 5 ms.
  bool AwaitExit(std::chrono::steady_clock::time_point deadline) {
    const velsys::UniqueFd exit_event(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    while (true) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      // An error other than EINTR means there is no such child left to wait for, so it counts as
      // ended.
      if (r == pid_ || (r < 0 && errno != EINTR)) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return false;
      // Rounds up, so that 0.4 ms left becomes a 1 ms wait; rounding down would give 0 and spin
      // until the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      if (exit_event) {
        pollfd exited{exit_event.get(), POLLIN, 0};
        ::poll(&exited, 1, static_cast<int>(left.count()));
      } else {
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
      }
    }
  }

  static constexpr int kChildFd = 3;
  pid_t pid_ = -1;
};

// The generic proxy: IDispatch calls carried to the one object a server
// process holds. Once the server has died or timed out, every call fails with
// RPC_E_DISCONNECTED.
class RemoteObject final : public ComObject<RemoteObject, IDispatch> {
 public:
  static ModuleCounter& Module() { return RuntimeObjects(); }

  // Asks the server to release its object and waits briefly for the answer, whose content does not
  // matter, then closes the channel and lets the process end by itself before it is killed. After
  // a disconnect both steps find nothing to do.
  ~RemoteObject() override {
    if (channel_ && channel_->open()) {
      Writer w;
      w.U8(static_cast<std::uint8_t>(Op::kRelease));
      std::string reply;
      if (Succeeded(channel_->Send(w.data()))) channel_->Receive(&reply, std::chrono::seconds(5));
      channel_->Close();
    }
    process_.Stop(std::chrono::seconds(5));
  }

  // Must succeed before the proxy is used. Failure to start, a missing greeting and a malformed
  // one all become CO_E_SERVER_EXEC_FAILURE, while a failure status inside a valid greeting is
  // passed on unchanged.
  HRESULT Connect(const std::string& exe, REFCLSID clsid) {
    if (Failed(process_.Start(exe, clsid, &channel_))) return CO_E_SERVER_EXEC_FAILURE;
    std::string hello;
    // Starting may take longer than a call on a busy machine; a short call
    // timeout must not fail the start.
    if (Failed(channel_->Receive(&hello, std::max<std::chrono::milliseconds>(CallTimeout(), kStartTimeout)))) {
      Disconnect();
      return CO_E_SERVER_EXEC_FAILURE;
    }
    Reader r(hello);
    const auto op = static_cast<Op>(r.U8());
    const HRESULT hr = r.I32();
    if (!r.ok() || op != Op::kHello) {
      Disconnect();
      return CO_E_SERVER_EXEC_FAILURE;
    }
    if (Failed(hr)) Disconnect();
    return hr;
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Answered here without a round trip, so identity queries work on any thread and after the
    // server is gone.
    if (iid == IID_IUnknown || iid == IID_IDispatch) return ComObject::QueryInterface(iid, out);
    if (!OnCreatorThread()) return RPC_E_WRONG_THREAD;
    ProxyFactory factory = nullptr;
    {
      // The lock covers only the lookup; holding it during the remote call would block other
      // threads for as long as the server takes.
      std::lock_guard lock(factories_mutex);
      auto it = Factories().find(iid);
      if (it != Factories().end()) factory = it->second;
    }
    Writer w;
    w.U8(static_cast<std::uint8_t>(Op::kQueryInterface));
    w.Guid(iid);
    std::string reply;
    if (HRESULT hr = Call(w, &reply); Failed(hr)) return hr;
    Reader r(reply);
    const HRESULT hr = r.I32();
    if (!r.ok()) return RPC_E_DISCONNECTED;
    if (Failed(hr)) return hr;
    // The server has the interface, but no proxy is registered here that could carry its calls.
    if (factory == nullptr) return E_NOINTERFACE;
    return factory(this, out);
  }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  HRESULT GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) override {
    if (!OnCreatorThread()) return RPC_E_WRONG_THREAD;
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    Writer w;
    w.U8(static_cast<std::uint8_t>(Op::kGetIDsOfNames));
    w.U32(count);
    for (UINT i = 0; i < count; ++i) w.Units(names[i] ? std::u16string_view(names[i]) : u"");
    std::string reply;
    if (HRESULT hr = Call(w, &reply); Failed(hr)) return hr;
    Reader r(reply);
    const HRESULT hr = r.I32();
    // The ids follow the status even when it is a failure, so the caller's array is filled in both
    // cases.
    for (UINT i = 0; i < count; ++i) ids[i] = r.I32();
    return r.ok() ? hr : RPC_E_DISCONNECTED;
  }

  // Arguments travel in rgvarg order, last one first, each preceded by a flag telling whether it
  // is by reference. The reply holds the status, the index of a refused argument, the result, the
  // new values of the by-reference arguments, then the exception's status, source and description.
  // Reads must keep this order, including values the caller did not ask for.
  HRESULT Invoke(DISPID member, REFIID, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* arg_error) override {
    if (!OnCreatorThread()) return RPC_E_WRONG_THREAD;
    static const DISPPARAMS kNone{};
    const DISPPARAMS& dp = params ? *params : kNone;
    Writer w;
    w.U8(static_cast<std::uint8_t>(Op::kInvoke));
    w.I32(member);
    w.U16(flags);
    w.U32(locale);
    w.U32(dp.cArgs);
    w.U32(dp.cNamedArgs);
    for (UINT i = 0; i < dp.cNamedArgs; ++i) w.I32(dp.rgdispidNamedArgs ? dp.rgdispidNamedArgs[i] : -1);
    for (UINT i = 0; i < dp.cArgs; ++i) {
      const VARIANT& arg = dp.rgvarg[i];
      w.U8((arg.vt & VT_BYREF) ? 1 : 0);
      // An argument that cannot be sent is refused before anything reaches the server, so the
      // channel stays usable. The reported index is the position in rgvarg.
      if (HRESULT hr = w.Variant(arg); Failed(hr)) {
        if (arg_error) *arg_error = i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    w.U8(result != nullptr ? 1 : 0);
    std::string reply;
    if (HRESULT hr = Call(w, &reply); Failed(hr)) return hr;

    Reader r(reply);
    const HRESULT hr = r.I32();
    const UINT error_arg = r.U32();
    VARIANT value{};
    r.Variant(&value);
    // The result is handed over by plain assignment, so the local value is cleared only when it
    // was not given away.
    if (r.ok() && result != nullptr) {
      *result = value;
    } else {
      VariantClear(&value);
    }
    for (UINT i = 0; i < dp.cArgs; ++i) {
      // Must pick the same arguments as the flags sent above: the reply has one value per
      // by-reference argument, and skipping differently would shift all later reads.
      if ((dp.rgvarg[i].vt & VT_BYREF) == 0) continue;
      VARIANT changed{};
      r.Variant(&changed);
      if (r.ok()) VariantStoreByRef(&dp.rgvarg[i], changed);
      VariantClear(&changed);
    }
    const HRESULT scode = r.I32();
    std::u16string source = r.Units();
    std::u16string description = r.Units();
    if (!r.ok()) return RPC_E_DISCONNECTED;
    if (hr == DISP_E_EXCEPTION && exception != nullptr) {
      // Frees strings left from an earlier failure before the fields are overwritten.
      ClearExcepInfo(exception);
      exception->scode = scode;
      exception->bstrSource = AllocFromUtf16(source);
      exception->bstrDescription = AllocFromUtf16(description);
    }
    if (arg_error != nullptr && (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND)) *arg_error = error_arg;
    return hr;
  }

  pid_t pid() const { return process_.pid(); }

 private:
  // One request and its reply. A server that dies, stops answering or is
  // cancelled is ended; the object stays disconnected afterwards.
  HRESULT Call(const Writer& request, std::string* reply) {
    if (!channel_ || !channel_->open()) return RPC_E_DISCONNECTED;
    HRESULT hr = channel_->Send(request.data());
    if (Succeeded(hr)) hr = channel_->Receive(reply, CallTimeout());
    if (Failed(hr)) {
      Disconnect();
      return hr;
    }
    // A reply with the wrong leading byte means the two ends no longer agree on the message
    // stream, so the connection is given up rather than read further.
    Reader r(*reply);
    if (static_cast<Op>(r.U8()) != Op::kReply || !r.ok()) {
      Disconnect();
      return RPC_E_DISCONNECTED;
    }
    // Drops the checked operation byte, so callers start reading at the status.
    reply->erase(0, 1);
    return S_OK;
  }

  // Closing comes first, so that open() is false and both Call and the destructor skip the channel
  // from then on.
  void Disconnect() {
    if (channel_) channel_->Close();
    process_.Kill();
  }

  ServerProcess process_;
  std::unique_ptr<Channel> channel_;
};

class LocalServerFactory final : public ComObject<LocalServerFactory, IClassFactory> {
 public:
  static ModuleCounter& Module() { return RuntimeObjects(); }
  LocalServerFactory(std::string exe, const CLSID& clsid) : exe_(std::move(exe)), clsid_(clsid) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // Attach takes over the first reference. If Connect fails, or the requested interface is
    // refused, dropping it destroys the proxy and ends its server.
    ComPtr<RemoteObject> object = ComPtr<RemoteObject>::Attach(MakeObject<RemoteObject>());
    if (HRESULT hr = object->Connect(exe_, clsid_); Failed(hr)) return hr;
    return object->QueryInterface(iid, out);
  }
  HRESULT LockServer(int) override { return S_OK; }

 private:
  std::string exe_;
  CLSID clsid_;
};

}  // namespace

// Starts no process; that happens in CreateInstance. An interface other than IUnknown or
// IClassFactory gives E_NOINTERFACE and the factory is freed on return.
HRESULT LocalServerClassObject(const std::string& exe, REFCLSID clsid, REFIID iid, void** out) {
  auto factory = ComPtr<LocalServerFactory>::Attach(MakeObject<LocalServerFactory>(exe, clsid));
  return factory->QueryInterface(iid, out);
}

void RegisterProxyFactory(const IID& iid, ProxyFactory factory) {
  std::lock_guard lock(factories_mutex);
  // Registering an interface again replaces its earlier factory.
  Factories()[iid] = factory;
}

// Returns -1 for null, for an object without IDispatch, for one that is not a proxy, and for a
// proxy whose server has been ended.
int ServerProcessId(IUnknown* proxy) {
  if (proxy == nullptr) return -1;
  ComPtr<IDispatch> dispatch;
  if (Failed(proxy->QueryInterface(IID_IDispatch, dispatch.OutVoid()))) return -1;
  // Only our own proxies answer; a process-local object has no server.
  auto* remote = dynamic_cast<RemoteObject*>(static_cast<IDispatch*>(dispatch.get()));
  return remote ? remote->pid() : -1;
}

}  // namespace velcom::remote
