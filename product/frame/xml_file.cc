/*
 * Implements XMLFile in two groups of members. The automation members run inside RunMember, check
 * their pointers, convert strings to UTF-8, call the XML export code and return fresh strings or
 * changed arguments. GetXMLFile and GetXMLFileAsString share the object's bridge pointer, while
 * the tax law and table helpers work from their arguments alone. The safety members check the
 * thread themselves and answer from the library-wide flags, which are set before the first class
 * object is handed out.
 */
#include "product/frame/xml_file.h"

#include "platform/com/bstr.h"
#include "platform/sys/env.h"
#include "product/frame/export_arguments.h"
#include "product/frame/object_safety.h"
#include "product/xmlexport/payroll_string.h"
#include "product/xmlexport/table_helpers.h"
#include "product/xmlexport/xml_export.h"

namespace velmora::frame {

using velcom::CallMember;

namespace {
// Parallel to the members of _XMLFile; the empty slots have no call.
constexpr velcom::MemberCall kCalls[] = {
    &CallMember<&_XMLFile::GetXMLFile>,
    nullptr,
    nullptr,
    nullptr,
    &CallMember<&_XMLFile::getXMLForTaxLaws>,
    &CallMember<&_XMLFile::getXMLFromXLTable>,
    &CallMember<&_XMLFile::GetXMLFileAsString>,
};
}  // namespace

// Rows and calls are matched by position, so the null entries above have to stay in line with the
// unnamed rows of kXMLFileMembers.
const velcom::DispatchTable XMLFile::kDispatch{&kXMLFileInterface, kCalls};

HRESULT XMLFile::GetXMLFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* kvQueryType,
                            BSTR* kvQuerySubtotalType, BSTR* fieldList, BSTR* sumFieldList, BSTR* kvTransactionSubset,
                            BSTR* kvPostingStatus, BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter,
                            BSTR* kvNameTypeFilter, BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort, BSTR* kvDOWStart,
                            BSTR* kvAccountFilter, BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom,
                            BSTR* kvModDateTo) {
  return RunMember(this, [&] {
    // All nineteen pointers are tested before any is read, so a missing one returns E_POINTER with
    // nothing exported and no argument changed. Only the pointers are tested, not the strings
    // behind them.
    const void* const arguments[] = {lowDate,
                                     highDate,
                                     optputFileName,
                                     kvQueryType,
                                     kvQuerySubtotalType,
                                     fieldList,
                                     sumFieldList,
                                     kvTransactionSubset,
                                     kvPostingStatus,
                                     kvTransactionDetailLevel,
                                     kvNameFilter,
                                     kvNameTypeFilter,
                                     kvNameTypeFilterLevel,
                                     kvSummarySort,
                                     kvDOWStart,
                                     kvAccountFilter,
                                     kvSourceAccountFilter,
                                     kvModDateFrom,
                                     kvModDateTo};
    for (const void* argument : arguments) {
      if (argument == nullptr) return velcom::E_POINTER;  // a vtable caller's missing argument
    }
    using velcom::ToUtf8;
    // The request is a private copy that the export can alter freely. Its fields are filled by
    // position, and there is no delimiter between the file name and the query type, unlike in the
    // text export.
    xmlexport::XmlFileRequest request{
        *lowDate,
        *highDate,
        ToUtf8(*optputFileName),
        ToUtf8(*kvQueryType),
        ReadOptionArguments({kvQuerySubtotalType, fieldList, sumFieldList, kvTransactionSubset, kvPostingStatus,
                             kvTransactionDetailLevel, kvNameFilter, kvNameTypeFilter, kvNameTypeFilterLevel,
                             kvSummarySort, kvDOWStart, kvAccountFilter, kvSourceAccountFilter, kvModDateFrom,
                             kvModDateTo}),
    };
    // The export receives the request itself, so its changes to the low date and file name can be
    // read afterwards. Only those two are copied back; the other arguments are left as the caller
    // passed them.
    RunAndReturnArguments([&] { xmlexport::GetXMLFile(velsys::Env::Current(), bridge_, request); },
                          [&] {
                            *lowDate = request.low_date;
                            UpdateCallerString(optputFileName, request.output_file_name);
                          });
    return velcom::S_OK;
  });
}

// The result pointer is tested along with the input, since a vtable caller may leave out either.
// The new string goes to the caller, who has to free it, as COM asks of a returned BSTR.
HRESULT XMLFile::getXMLForTaxLaws(BSTR* taxLawS, BSTR* result) {
  return RunMember(this, [&] {
    if (taxLawS == nullptr || result == nullptr) return velcom::E_POINTER;
    *result = velcom::AllocFromUtf8(xmlexport::TaxLawsXml(velcom::ToUtf8(*taxLawS)));
    return velcom::S_OK;
  });
}

// Both inputs are converted before the result is assigned, so an exception on the way leaves
// *result untouched and RunMember turns it into an error code.
HRESULT XMLFile::getXMLFromXLTable(BSTR* fieldName, BSTR* sztoken, BSTR* result) {
  return RunMember(this, [&] {
    if (fieldName == nullptr || sztoken == nullptr || result == nullptr) return velcom::E_POINTER;
    *result = velcom::AllocFromUtf8(xmlexport::TableXml(velcom::ToUtf8(*fieldName), velcom::ToUtf8(*sztoken)));
    return velcom::S_OK;
  });
}

// Uses the same bridge_ as GetXMLFile, but takes only a year and returns the document instead of
// writing a file. Detach gives up the wrapper's ownership; without it the string would be freed
// here while the caller still held the pointer.
HRESULT XMLFile::GetXMLFileAsString(BSTR* year, BSTR* result) {
  return RunMember(this, [&] {
    if (year == nullptr || result == nullptr) return velcom::E_POINTER;
    *result = xmlexport::GetXMLFileAsString(velsys::Env::Current(), bridge_, velcom::ToUtf8(*year)).Detach();
    return velcom::S_OK;
  });
}

// Reached through IObjectSafety's own vtable and not through kCalls, so the thread rule that
// RunMember enforces elsewhere has to be applied here by hand.
HRESULT XMLFile::GetInterfaceSafetyOptions(const velcom::IID* iid, velcom::DWORD* supported, velcom::DWORD* enabled) {
  if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
  return GetSafetyOptions(LibrarySafetyFlags(), iid, supported, enabled);
}

// Stores nothing: S_OK means that the library already grants what was asked, and a later
// GetInterfaceSafetyOptions answers the same as before.
HRESULT XMLFile::SetInterfaceSafetyOptions(const velcom::IID* iid, velcom::DWORD set_mask, velcom::DWORD enabled) {
  if (!OnCreatorThread()) return velcom::RPC_E_WRONG_THREAD;
  return SetSafetyOptions(LibrarySafetyFlags(), iid, set_mask, enabled);
}

}  // namespace velmora::frame
