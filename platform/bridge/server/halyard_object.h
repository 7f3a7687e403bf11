// The HalyardLink object the bridge server serves: RunExport reads the query
// options from the settings store and writes the record file from the
// company source.
#pragma once

#include "platform/bridge/halyard_link.h"
#include "platform/com/object.h"
#include "platform/com/typelib.h"

namespace halyard {

extern const velcom::TypeLibDesc kHalyardTypeLib;

velcom::HRESULT CreateHalyardLink(velcom::REFIID iid, void** out);

}  // namespace halyard
