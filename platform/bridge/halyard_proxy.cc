/*
 * Forwards a client's RunExport to the server by its dispatch ID, with the three arguments packed
 * as variants in declaration order, and registers the factory that makes such proxies for
 * IID_IHalyardLink.
 */
#include "platform/bridge/halyard_proxy.h"

#include <mutex>

#include "platform/bridge/halyard_link.h"
#include "platform/com/remote/dual_proxy.h"

namespace halyard {
namespace {

class HalyardLinkProxy final : public velcom::remote::DualProxy<IHalyardLink> {
 public:
  using DualProxy::DualProxy;
  HRESULT RunExport(BSTR file_name, DATE low_date, DATE high_date) override {
    return CallMethod(DISPID_RunExport, velcom::Variant::String(velcom::Bstr(velcom::View(file_name))),
                      velcom::Variant::Date(low_date), velcom::Variant::Date(high_date));
  }
};

}  // namespace

void RegisterClientProxy() {
  // Threads may race here: one registers, and the others return only once it has finished.
  static std::once_flag once;
  std::call_once(once, [] {
    velcom::remote::RegisterProxyFactory(IID_IHalyardLink, &HalyardLinkProxy::Create<HalyardLinkProxy>);
  });
}

}  // namespace halyard
