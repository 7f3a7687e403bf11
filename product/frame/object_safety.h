// Object safety for scripting hosts: XMLFile declares itself safe for
// untrusted callers through IDispatch and for untrusted initialisation data
// through the persistence interfaces, as far as two library-wide flags allow.
#pragma once

#include "platform/com/interfaces.h"

namespace velmora::frame {

struct SafetyFlags {
  bool scripting = false;
  bool initialising = false;
};

// The library-wide flags: both false until the start procedure sets them.
SafetyFlags& LibrarySafetyFlags();

velcom::HRESULT GetSafetyOptions(const SafetyFlags& flags, const velcom::IID* iid, velcom::DWORD* supported,
                                 velcom::DWORD* enabled);
velcom::HRESULT SetSafetyOptions(const SafetyFlags& flags, const velcom::IID* iid, velcom::DWORD set_mask,
                                 velcom::DWORD enabled);

}  // namespace velmora::frame
