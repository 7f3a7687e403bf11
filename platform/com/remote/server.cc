/*
 * Runs one object for one client over a message channel. ServeLocalServer picks the class from the
 * command line, creates the object, reports the creation status in a hello message and then loops:
 * it receives a request, dispatches on the op byte, and sends back what the handler put in the
 * Writer. Requests are handled one at a time, and a body carries no field names, so both sides
 * must agree on the order of fields. The loop ends on a release request, a failed receive or an
 * unknown op.
 */
#include "platform/com/remote/server.h"

#include <string_view>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/remote/channel.h"
#include "platform/com/remote/wire.h"

namespace velcom::remote {
namespace {

constexpr int kChannelFd = 3;
// The server waits for its client for as long as the client lives.
constexpr std::chrono::hours kForever{24 * 365};

std::optional<CLSID> ClsidArgument(int argc, char** argv) {
  // The bound leaves room for argv[i + 1], so a trailing --clsid without a value counts as absent.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--clsid") return GuidFromString(argv[i + 1]);
  }
  return std::nullopt;
}

void Reply(Channel& channel, const Writer& body) {
  std::string message(1, static_cast<char>(Op::kReply));
  message += body.data();
  channel.Send(message);
}

void AnswerGetIDsOfNames(IDispatch* object, Reader& r, Writer& w) {
  const std::uint32_t count = r.U32();
  // The count sizes the vectors below, so it is limited before anything is allocated. A refused
  // count gets a status with no ids after it.
  if (!r.ok() || count == 0 || count > 1024) {
    w.I32(E_INVALIDARG);
    return;
  }
  std::vector<std::u16string> names(count);
  std::vector<OLECHAR*> pointers(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    names[i] = r.Units();
    // names has its final size already, so these pointers stay valid through the call.
    pointers[i] = names[i].data();
  }
  std::vector<DISPID> ids(count, DISPID_UNKNOWN);
  const HRESULT hr =
      r.ok() ? object->GetIDsOfNames(GUID_NULL, pointers.data(), count, kLocaleUsEnglish, ids.data()) : E_INVALIDARG;
  w.I32(hr);
  for (DISPID id : ids) w.I32(id);
}

void AnswerInvoke(IDispatch* object, Reader& r, Writer& w) {
  const DISPID member = r.I32();
  const WORD flags = r.U16();
  const LCID locale = r.U32();
  const std::uint32_t count = r.U32();
  const std::uint32_t named = r.U32();
  // A refused call still writes status, argument index, result, exception code and two strings,
  // the layout of a normal reply without by-reference values.
  if (!r.ok() || count > 256 || named > count) {
    w.I32(DISP_E_BADPARAMCOUNT);
    w.U32(0);
    w.Variant(VARIANT{});
    w.I32(0);
    w.Units(u"");
    w.Units(u"");
    return;
  }
  std::vector<DISPID> named_ids(named);
  for (auto& id : named_ids) id = r.I32();
  // By-reference arguments point at values held here; their final values go
  // back to the client.
  std::vector<VARIANT> store(count);
  // args is what the object sees and store is what this function owns; a by-value entry in args is
  // only a shallow copy.
  std::vector<VARIANT> args(count);
  std::vector<bool> by_ref(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    by_ref[i] = r.U8() != 0;
    r.Variant(&store[i]);
    if (by_ref[i]) {
      // An empty value has no type to refer to, so the object gets a reference to the whole
      // VARIANT and may put another type there. A VT_I4 instead becomes VT_I4 | VT_BYREF, pointing
      // at the number inside store[i].
      if (store[i].vt == VT_EMPTY) {
        args[i].vt = VT_VARIANT | VT_BYREF;
        args[i].pvarVal = &store[i];
      } else {
        args[i].vt = static_cast<VARTYPE>(store[i].vt | VT_BYREF);
        args[i].byref = ValueAddress(store[i]);
      }
    } else {
      args[i] = store[i];
    }
  }
  const bool want_result = r.U8() != 0;
  VARIANT result{};
  EXCEPINFO exception{};
  UINT arg_error = 0;
  HRESULT hr = E_INVALIDARG;
  // The object is called only if all fields arrived whole; otherwise hr stays E_INVALIDARG and the
  // reply carries default values.
  if (r.ok()) {
    DISPPARAMS params{args.data(), named_ids.data(), count, named};
    hr = object->Invoke(member, GUID_NULL, locale, flags, &params, want_result ? &result : nullptr, &exception,
                        &arg_error);
  }
  w.I32(hr);
  w.U32(arg_error);
  if (Failed(w.Variant(result))) {
    // The value cannot travel; the client sees an empty result.
  }
  // Values go back in argument order without an index, so the receiver must know which arguments
  // it sent by reference.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (by_ref[i]) w.Variant(store[i]);
  }
  w.I32(exception.scode);
  w.Units(View(exception.bstrSource));
  w.Units(View(exception.bstrDescription));
  // The reply already holds copies of these strings. args is not cleared, since store owns the
  // same contents.
  ClearExcepInfo(&exception);
  VariantClear(&result);
  for (auto& v : store) VariantClear(&v);
}

}  // namespace

bool IsEmbeddingLaunch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--embedding") return true;
  }
  return false;
}

int ServeLocalServer(int argc, char** argv, std::span<const ServedClass> classes) {
  Channel channel(kChannelFd);
  const auto clsid = ClsidArgument(argc, argv);
  const ServedClass* served = nullptr;
  for (const ServedClass& c : classes) {
    // There is no early exit, so the last entry wins if a class id is listed twice.
    if (clsid && c.clsid == *clsid) served = &c;
  }
  ComPtr<IDispatch> object;
  HRESULT hr = served ? served->create(IID_IDispatch, object.OutVoid()) : CLASS_E_CLASSNOTAVAILABLE;
  Writer hello;
  hello.U8(static_cast<std::uint8_t>(Op::kHello));
  hello.I32(hr);
  // The hello is sent even after a failed creation, because it carries the status to the client.
  if (Failed(channel.Send(hello.data())) || Failed(hr)) return 1;

  while (true) {
    std::string request;
    if (Failed(channel.Receive(&request, kForever))) return 0;  // the client is gone
    Reader r(request);
    const auto op = static_cast<Op>(r.U8());
    Writer w;
    switch (op) {
      case Op::kQueryInterface: {
        const GUID iid = r.Guid();
        // Only the status is sent back; the interface pointer obtained by the probe is dropped at
        // the end of this case.
        ComPtr<IUnknown> probe;
        w.I32(r.ok() ? object->QueryInterface(iid, probe.OutVoid()) : E_INVALIDARG);
        break;
      }
      case Op::kGetIDsOfNames: AnswerGetIDsOfNames(object.get(), r, w); break;
      case Op::kInvoke: AnswerInvoke(object.get(), r, w); break;
      case Op::kRelease:
        // The reference is dropped before the reply is sent, so any teardown it triggers is done
        // by the time the client hears back.
        object.Reset();
        w.I32(S_OK);
        Reply(channel, w);
        return 0;
      default: return 2;  // not a client of ours
    }
    Reply(channel, w);
  }
}

}  // namespace velcom::remote
