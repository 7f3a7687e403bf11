/*
 * Turns a ProgID into an object and reports failures to stderr in one format. CreateByProgId
 * prints its own failure through PrintFailure, so a caller has only to test the pointer and choose
 * an exit status.
 */
#include "host/invoke.h"

#include <iostream>

#include "host/commands.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/registration.h"
#include "platform/sys/ui.h"

namespace host {

velcom::ComPtr<velcom::IDispatch> CreateByProgId(const std::string& progid) {
  velcom::ComPtr<velcom::IDispatch> object;
  const velcom::HRESULT hr = velcom::CreateObject(progid, velcom::IID_IDispatch, object.OutVoid());
  if (velcom::Failed(hr)) {
    // A damaged registration store is named, with what is wrong with it.
    const auto info = velcom::TakeErrorInfo(hr);
    // With no error info the description is empty, and PrintFailure falls back to the text of the
    // status itself.
    PrintFailure("creating " + progid, hr, info ? info->description : "");
    object.Reset();
  }
  return object;
}

void PrintFailure(const std::string& what, velcom::HRESULT status, const std::string& description) {
  std::cerr << "velmora: " << what << " failed: " << velcom::HrToString(status) << " "
            << (description.empty() ? velcom::HrDescription(status) : description) << "\n";
}

// Reads the message box count, so ask it after the call has returned and its failure has been
// ruled out.
int ReturnedStatus() { return velsys::MessageBoxCount() > 0 ? kExitMessageBox : kExitOk; }

}  // namespace host
