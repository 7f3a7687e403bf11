/*
 * Carries a TextFile call from its by-reference COM arguments to the text export and back. The
 * member checks every pointer, copies the values into a plain call record, runs the export on that
 * record, and hands the fields the export may change back to the caller. The bridge pointer
 * belongs to the object, so successive calls on one instance work with the same member.
 */
#include "product/frame/text_file.h"

#include "platform/com/bstr.h"
#include "platform/sys/env.h"
#include "product/frame/export_arguments.h"
#include "product/textexport/text_export.h"

namespace velmora::frame {

namespace {
constexpr velcom::MemberCall kCalls[] = {
    &velcom::CallMember<&_TextFile::GetTextFile>,
};
}  // namespace

// Pairs the described interface with its calls, so that a call by name or number reaches the same
// virtual method as a call through the vtable.
const velcom::DispatchTable TextFile::kDispatch{&kTextFileInterface, kCalls};

HRESULT TextFile::GetTextFile(DATE* lowDate, DATE* highDate, BSTR* optputFileName, BSTR* delimiter, BSTR* kvQueryType,
                              BSTR* kvQuerySubtotalType, BSTR* fieldList, BSTR* sumFieldList, BSTR* kvTransactionSubset,
                              BSTR* kvPostingStatus, BSTR* kvTransactionDetailLevel, BSTR* kvNameFilter,
                              BSTR* kvNameTypeFilter, BSTR* kvNameTypeFilterLevel, BSTR* kvSummarySort,
                              BSTR* kvDOWStart, BSTR* kvAccountFilter, BSTR* kvSourceAccountFilter, BSTR* kvModDateFrom,
                              BSTR* kvModDateTo) {
  return RunMember(this, [&] {
    // Dates and strings have different pointer types, so they are gathered as untyped pointers to
    // be tested in one loop. The test must come before the record below is built, because that
    // dereferences them. It looks at the pointers only; a null BSTR behind a valid pointer passes.
    // A new parameter has to be added here as well.
    const void* const arguments[] = {lowDate,
                                     highDate,
                                     optputFileName,
                                     delimiter,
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
    // Filled by position, so the order must follow the fields of TextFileCall. The query type is a
    // field of its own, and the remaining fifteen options go through ReadOptionArguments in the
    // order of the signature.
    textexport::TextFileCall call{
        *lowDate,
        *highDate,
        ToUtf8(*optputFileName),
        ToUtf8(*delimiter),
        ToUtf8(*kvQueryType),
        ReadOptionArguments({kvQuerySubtotalType, fieldList, sumFieldList, kvTransactionSubset, kvPostingStatus,
                             kvTransactionDetailLevel, kvNameFilter, kvNameTypeFilter, kvNameTypeFilterLevel,
                             kvSummarySort, kvDOWStart, kvAccountFilter, kvSourceAccountFilter, kvModDateFrom,
                             kvModDateTo}),
    };
    // The export works on the record, not on the caller's variables. The second function copies
    // back the low date, file name and delimiter; the high date and the query options are never
    // written to.
    RunAndReturnArguments([&] { textexport::GetTextFile(velsys::Env::Current(), call, bridge_); },
                          [&] {
                            *lowDate = call.low_date;
                            UpdateCallerString(optputFileName, call.output_file_name);
                            UpdateCallerString(delimiter, call.delimiter);
                          });
    return velcom::S_OK;
  });
}

}  // namespace velmora::frame
