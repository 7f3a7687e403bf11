// The type library Corvelle: identifiers, interfaces with their members,
// enumerations and the three creatable classes, as static tables.
#pragma once

#include "platform/com/typelib.h"
#include "product/frame/library_interfaces.h"

namespace velmora::frame {

inline constexpr velcom::GUID LIBID_Corvelle = velcom::MakeGuid("{D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE}");
// Class identifiers are written to the registry and compiled into clients, so changing one cuts
// off existing callers until they are registered or built again.
inline constexpr velcom::CLSID CLSID_PayrollData = velcom::MakeGuid("{8FEDE364-AB37-4551-80C9-6D468E222AB2}");
inline constexpr velcom::CLSID CLSID_TextFile = velcom::MakeGuid("{F2C593CC-74B2-4F71-8556-DD4D426D0409}");
inline constexpr velcom::CLSID CLSID_XMLFile = velcom::MakeGuid("{4A56F19E-9F50-4F43-93C8-050E44AA83A9}");
// An interface identifier stands for one exact vtable layout. Reordering members or changing a
// signature under the same identifier would break callers that were compiled against it.
inline constexpr velcom::IID IID__PayrollData = velcom::MakeGuid("{995D6F2E-A807-4D8F-90C2-A92C26C5F585}");
inline constexpr velcom::IID IID__TextFile = velcom::MakeGuid("{31C02E80-F717-41AF-9C46-58C9F69076AF}");
inline constexpr velcom::IID IID__XMLFile = velcom::MakeGuid("{843F9043-641F-48B3-AEFA-CB6DB5A605CC}");
// Excel's worksheet interface, the type of the `ws` parameters.
inline constexpr velcom::IID IID_ExcelWorksheet = velcom::MakeGuid("{000208D8-0000-0000-C000-000000000046}");

// The enumerations callers pass.
enum optBasis : velcom::LONG { optAccrual = 1, optCash = 2 };
// Callers pass these as numbers, so existing values must keep their meaning; a new subset needs a
// new number and a row in kTransactionSubset.
enum transactionSubset : velcom::LONG {
  allAccounting = 1,
  allSalesDetail = 2,
  allPurchasesDetail = 3,
  allCashDisbursementsDetail = 4,
  allCashReceiptsDetail = 5,
};
enum transactionDetailLevel : velcom::LONG { allDetails = 1, summaryOnly = 2, detailOnly = 3 };

// A const object at namespace scope is private to its source file by default. The extern
// declarations let the definitions in type_library.cc be shared.
extern const velcom::InterfaceDesc kPayrollDataInterface;
extern const velcom::InterfaceDesc kTextFileInterface;
extern const velcom::InterfaceDesc kXMLFileInterface;
extern const velcom::TypeLibDesc kCorvelleTypeLib;

}  // namespace velmora::frame

// Lets template code find an interface's identifier from its C++ type. These specialisations stand
// outside velmora::frame because the primary template belongs to velcom, and they must be seen
// before anything uses them for these types.
template <>
struct velcom::InterfaceId<velmora::frame::_PayrollData> {
  // Refers to the constant above instead of repeating the text, so there is one place to keep
  // right.
  static constexpr const IID& value = velmora::frame::IID__PayrollData;
};
template <>
struct velcom::InterfaceId<velmora::frame::_TextFile> {
  static constexpr const IID& value = velmora::frame::IID__TextFile;
};
template <>
struct velcom::InterfaceId<velmora::frame::_XMLFile> {
  static constexpr const IID& value = velmora::frame::IID__XMLFile;
};
