/*
 * Describes the library to COM as constant tables, built from the bottom up: parameters, then
 * members, then interfaces, then classes, and last the type library that ties them together. The
 * dispatch tables of the three classes point at the interface descriptions, while registration and
 * DllGetTypeLibrary use the whole library. The tables refer to each other by address and must
 * agree with the C++ interfaces in slot order, parameter order and types, since a client may call
 * by either route.
 */
#include "product/frame/type_library.h"

namespace velmora::frame {
namespace {

using velcom::EnumDesc;
using velcom::EnumMemberDesc;
using velcom::InterfaceDesc;
using velcom::MemberDesc;
using velcom::ParamDesc;
using velcom::VT_BSTR;
using velcom::VT_BYREF;
using velcom::VT_DATE;
using velcom::VT_DISPATCH;
using velcom::VT_I4;

// These types carry VT_BYREF because the members take pointers: a Date parameter is a DATE* in
// C++, and an object is an IDispatch**.
constexpr velcom::VARTYPE kDate = VT_DATE | VT_BYREF;
constexpr velcom::VARTYPE kLong = VT_I4 | VT_BYREF;
constexpr velcom::VARTYPE kString = VT_BSTR | VT_BYREF;
constexpr velcom::VARTYPE kObject = VT_DISPATCH | VT_BYREF;

constexpr ParamDesc Date(const char* name) { return {name, kDate, "Date"}; }
constexpr ParamDesc Long(const char* name) { return {name, kLong, "Long"}; }
constexpr ParamDesc String(const char* name) { return {name, kString, "String"}; }
// An enumeration travels as a plain Long by reference; only the type name shown to clients
// differs, and it should be one listed in kEnums.
constexpr ParamDesc Enum(const char* name, const char* type) { return {name, kLong, type}; }
// Adds Excel's worksheet identifier to the parameter, although the method itself receives a
// general IDispatch.
constexpr ParamDesc Worksheet(const char* name) { return {name, kObject, "Worksheet", &IID_ExcelWorksheet}; }

// _PayrollData

constexpr ParamDesc kGetPayrollDataParams[] = {Worksheet("ws"), Date("lowDate"), Date("highDate")};
constexpr ParamDesc kGetVersionStringParams[] = {Long("appNum")};
constexpr ParamDesc kGetKVDataParams[] = {
    Worksheet("ws"),
    Date("lowDate"),
    Date("highDate"),
    Enum("accountingBasis", "optBasis"),
    Enum("transSubset", "transactionSubset"),
    Enum("detailLevel", "transactionDetailLevel"),
};
// Each row gives the name, the dispatch number, the vtable slot and the parameters, then the
// result type if there is one. Slots begin at 7 because IUnknown takes 0 to 2 and IDispatch 3 to
// 6. A result is not listed among the parameters: getAppVerNumber has none here, yet its C++
// method takes a LONG* for the result.
constexpr MemberDesc kPayrollDataMembers[] = {
    {"GetPayrollData", 0x60030007, 7, kGetPayrollDataParams},
    {"getAppVerNumber", 0x6003000C, 8, {}, VT_I4, "Long"},
    {"getVersionString", 0x6003000D, 9, kGetVersionStringParams, VT_BSTR, "String"},
    {"GetKVData", 0x60030011, 10, kGetKVDataParams},
};

// _TextFile: the dates, the output file and delimiter, then the query options
// the bridge reads. _XMLFile's GetXMLFile takes the same without the delimiter.

#define VELMORA_QUERY_OPTIONS                                                                                       \
  String("kvQueryType"), String("kvQuerySubtotalType"), String("fieldList"), String("sumFieldList"),                \
      String("kvTransactionSubset"), String("kvPostingStatus"), String("kvTransactionDetailLevel"),                 \
      String("kvNameFilter"), String("kvNameTypeFilter"), String("kvNameTypeFilterLevel"), String("kvSummarySort"), \
      String("kvDOWStart"), String("kvAccountFilter"), String("kvSourceAccountFilter"), String("kvModDateFrom"),    \
      String("kvModDateTo")

// The shared macro supplies sixteen options, so the two exports can't drift apart in their names
// or order.
constexpr ParamDesc kGetTextFileParams[] = {Date("lowDate"), Date("highDate"), String("optputFileName"),
                                            String("delimiter"), VELMORA_QUERY_OPTIONS};
constexpr ParamDesc kGetXMLFileParams[] = {Date("lowDate"), Date("highDate"), String("optputFileName"),
                                           VELMORA_QUERY_OPTIONS};
#undef VELMORA_QUERY_OPTIONS

// Guards the counts against an edit to the macro: two dates, file name, delimiter and sixteen
// options make 20, and the XML form without the delimiter makes 19.
static_assert(std::size(kGetTextFileParams) == 20);
static_assert(std::size(kGetXMLFileParams) == 19);

constexpr MemberDesc kTextFileMembers[] = {
    {"GetTextFile", 0x60030005, 7, kGetTextFileParams},
};

constexpr ParamDesc kGetXMLForTaxLawsParams[] = {String("taxLawS")};
constexpr ParamDesc kGetXMLFromXLTableParams[] = {String("fieldName"), String("sztoken")};
constexpr ParamDesc kGetXMLFileAsStringParams[] = {String("year")};
// The three unnamed rows keep slots 8 to 10 occupied, so getXMLForTaxLaws stays at 11. Removing
// them would move the later members for callers bound to the vtable, and would put the rows out of
// step with the call table in xml_file.cc.
constexpr MemberDesc kXMLFileMembers[] = {
    {"GetXMLFile", 0x60030005, 7, kGetXMLFileParams},
    {nullptr, 0, 8, {}, velcom::VT_EMPTY, nullptr, true},
    {nullptr, 0, 9, {}, velcom::VT_EMPTY, nullptr, true},
    {nullptr, 0, 10, {}, velcom::VT_EMPTY, nullptr, true},
    {"getXMLForTaxLaws", 0x6003000A, 11, kGetXMLForTaxLawsParams, VT_BSTR, "String"},
    {"getXMLFromXLTable", 0x6003000B, 12, kGetXMLFromXLTableParams, VT_BSTR, "String"},
    {"GetXMLFileAsString", 0x60030010, 13, kGetXMLFileAsStringParams, VT_BSTR, "String"},
};

// The values come from the C++ enumerators, so what clients read and what the code is compiled
// with can't differ.
constexpr EnumMemberDesc kOptBasis[] = {{"optAccrual", optAccrual}, {"optCash", optCash}};
constexpr EnumMemberDesc kTransactionSubset[] = {
    {"allAccounting", allAccounting},
    {"allSalesDetail", allSalesDetail},
    {"allPurchasesDetail", allPurchasesDetail},
    {"allCashDisbursementsDetail", allCashDisbursementsDetail},
    {"allCashReceiptsDetail", allCashReceiptsDetail},
};
constexpr EnumMemberDesc kTransactionDetailLevel[] = {
    {"allDetails", allDetails}, {"summaryOnly", summaryOnly}, {"detailOnly", detailOnly}};
constexpr EnumDesc kEnums[] = {
    {"optBasis", kOptBasis},
    {"transactionSubset", kTransactionSubset},
    {"transactionDetailLevel", kTransactionDetailLevel},
};

// Libraries whose types the descriptions rely on; the Excel entry goes with the Worksheet
// parameters.
constexpr velcom::TypeLibRefDesc kReferences[] = {
    {"stdole", velcom::LIBID_StdOle},
    {"Excel", velcom::MakeGuid("{00020813-0000-0000-C000-000000000046}")},
    {"ObjectSafety", velcom::IID_IObjectSafety},
};

}  // namespace

// Unlike the tables above, these three have external linkage through their extern declarations in
// the header, because the class files take their addresses.
const InterfaceDesc kPayrollDataInterface{"_PayrollData", IID__PayrollData, kPayrollDataMembers};
const InterfaceDesc kTextFileInterface{"_TextFile", IID__TextFile, kTextFileMembers};
const InterfaceDesc kXMLFileInterface{"_XMLFile", IID__XMLFile, kXMLFileMembers};

namespace {
const InterfaceDesc* const kInterfaces[] = {&kPayrollDataInterface, &kTextFileInterface, &kXMLFileInterface};
// XMLFile is the only class with a second interface, and listing it here tells clients what the
// class offers beyond its default one.
const velcom::IID* const kXMLFileOtherInterfaces[] = {&velcom::IID_IObjectSafety};
// Ties a class name and its ProgID to the CLSID that DllGetClassObject compares. A class added
// here also needs a branch there, or it would be registered but could not be created.
const velcom::CoClassDesc kCoClasses[] = {
    {"PayrollData", "Corvelle.PayrollData", CLSID_PayrollData, &kPayrollDataInterface},
    {"TextFile", "Corvelle.TextFile", CLSID_TextFile, &kTextFileInterface},
    {"XMLFile", "Corvelle.XMLFile", CLSID_XMLFile, &kXMLFileInterface, kXMLFileOtherInterfaces},
};
}  // namespace

// Filled by position, with the four tables last: references, interfaces, enumerations and classes.
const velcom::TypeLibDesc kCorvelleTypeLib{
    "Corvelle",
    "Corvelle payroll and accounting data for workbooks",
    LIBID_Corvelle,
    1,
    3,
    velcom::kLocaleUsEnglish,
    kReferences,
    kInterfaces,
    kEnums,
    kCoClasses,
};

}  // namespace velmora::frame
