#include "product/acquire/bridge.h"

#include "platform/bridge/halyard_proxy.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"

namespace velmora::acquire {

velcom::HRESULT RunBridgeExport(velcom::ComPtr<halyard::IHalyardLink>& slot, std::string_view file_name,
                                double low_date, double high_date) {
  halyard::RegisterClientProxy();
  velcom::ComPtr<halyard::IHalyardLink> link;
  velcom::HRESULT hr = velcom::CreateInstance(halyard::CLSID_HalyardLink, velcom::CLSCTX_LOCAL_SERVER, &link);
  if (velcom::Failed(hr)) {
    // The runtime's own description (a damaged registration store, named) says why.
    const auto why = velcom::TakeErrorInfo(hr);
    velcom::SetErrorInfo(
        {hr, "Halyard",
         "The bridge server could not be started" + (why && !why->description.empty() ? ": " + why->description : "")});
    return hr;
  }
  slot = link;  // the instance keeps the newest bridge object
  velcom::Bstr name = velcom::Bstr::FromUtf8(file_name);
  hr = slot->RunExport(name.get(), low_date, high_date);
  if (velcom::Failed(hr)) {
    // The proxy left the bridge's own description; keep one in any case.
    velcom::SetErrorInfo({hr, "Halyard", TakeBridgeFailureDescription(hr)});
  }
  return hr;
}

std::string TakeBridgeFailureDescription(velcom::HRESULT hr) {
  const auto info = velcom::TakeErrorInfo(hr);
  return info && !info->description.empty() ? info->description : velcom::HrDescription(hr);
}

}  // namespace velmora::acquire
