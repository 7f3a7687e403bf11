// The bridge server's published interface: class HalyardLink of type library
// Halyard, served out of process. Clients and the server share this header.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/interfaces.h"

namespace halyard {

using velcom::BSTR;
using velcom::DATE;
using velcom::HRESULT;

inline constexpr velcom::GUID LIBID_Halyard = velcom::MakeGuid("{43F70AD4-76D5-42DB-90E0-249BCCCC84E6}");
inline constexpr velcom::CLSID CLSID_HalyardLink = velcom::MakeGuid("{43F70AD5-76D5-42DB-90E0-249BCCCC84E6}");
inline constexpr velcom::IID IID_IHalyardLink = velcom::MakeGuid("{C8DF3CBC-D41A-11D3-A4F5-0050DA68678D}");
// The interface the bridge raises its events on; clients subscribe to none.
inline constexpr velcom::IID DIID_HalyardLinkEvents = velcom::MakeGuid("{C8DF3CBE-D41A-11D3-A4F5-0050DA68678D}");

inline constexpr velcom::DISPID DISPID_RunExport = 1;

struct IHalyardLink : velcom::IDispatch {
  // Slot 7: runs the query the settings store describes and writes the record
  // file; the file is complete and closed when the call returns.
  virtual HRESULT RunExport(BSTR file_name, DATE low_date, DATE high_date) = 0;

 protected:
  ~IHalyardLink() = default;
};

}  // namespace halyard

template <>
struct velcom::InterfaceId<halyard::IHalyardLink> {
  static constexpr const IID& value = halyard::IID_IHalyardLink;
};
