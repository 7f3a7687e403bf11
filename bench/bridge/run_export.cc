// Asks the bridge server for one RunExport through the component runtime, as
// an export does: the whole-process path (client, child server, record file).
// Usage: bridge_run_export RECORD_FILE YYYY-MM-DD YYYY-MM-DD
#include <iostream>

#include "platform/com/error_info.h"
#include "platform/sys/convert.h"
#include "product/acquire/bridge.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bridge_run_export RECORD_FILE LOW HIGH (dates as YYYY-MM-DD)\n";
    return 2;
  }
  auto day = [](const char* iso) {
    int y = 0, m = 0, d = 0;
    std::sscanf(iso, "%d-%d-%d", &y, &m, &d);
    return velsys::ToAutomationDate({y, m, d}).value_or(0);
  };
  velcom::ComPtr<halyard::IHalyardLink> link;
  const velcom::HRESULT hr = velmora::acquire::RunBridgeExport(link, argv[1], day(argv[2]), day(argv[3]));
  if (velcom::Failed(hr)) {
    auto info = velcom::TakeErrorInfo(hr);
    std::cerr << "RunExport failed: " << velcom::HrToString(hr) << " " << (info ? info->description : "") << "\n";
    return 4;
  }
  return 0;
}
