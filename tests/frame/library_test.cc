// The component library through the runtime: its type library, names and
// DISPIDs, vtable layout, dispatch errors, reference counting and unloading,
// the creator-thread rule and object safety.
#include <dlfcn.h>

#include <cstring>
#include <thread>

#include "platform/com/activation.h"
#include "platform/com/dispatch.h"
#include "product/frame/library_interfaces.h"
#include "product/frame/object_safety.h"
#include "product/frame/type_library.h"
#include "tests/com/registry_fixture.h"
#include "tests/support/process.h"

namespace {

using namespace velcom;
using namespace velmora::frame;

// The unloading test passes this same path to IsLibraryLoaded, so the fixture and the runtime's
// bookkeeping speak of one file.
const std::string kLibrary = testing_support::BuildPath("lib/libvelmora.so");

// The fixture keeps its own dlopen handle next to whatever loading the runtime does in
// CreateObject. Through that handle it registers the classes before a test and can still question
// the library after the runtime has let it go.
class Library : public PrivateRegistry {
 protected:
  void SetUp() override {
    PrivateRegistry::SetUp();
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, and not in the
    // middle of a test.
    handle_ = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << ::dlerror();
    // Registration has to follow the base SetUp and precede every Create, which finds classes by
    // their ProgID.
    auto reg = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle_, kDllRegisterServer));
    ASSERT_EQ(reg(), S_OK);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle may still be
    // null here.
    if (handle_) ::dlclose(handle_);
    PrivateRegistry::TearDown();
  }
  // T and iid must name the same interface: OutVoid drops the type, so the compiler cannot catch a
  // mismatch. A failed creation is recorded without stopping the test, because ASSERT macros
  // cannot be used in a function that returns a value.
  template <class T = IDispatch>
  ComPtr<T> Create(const char* progid, const IID& iid = IID_IDispatch) {
    ComPtr<T> out;
    EXPECT_EQ(CreateObject(progid, iid, out.OutVoid()), S_OK) << progid;
    return out;
  }
  // Asks the library directly through the fixture's handle, so the answer does not depend on the
  // runtime having it loaded. S_OK means it may go, S_FALSE that something still holds it.
  long CanUnloadNow() { return reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle_, kDllCanUnloadNow))(); }
  void* handle_ = nullptr;
};

struct NamedMember {
  const char* progid;
  std::u16string name;  // as a caller may spell it
  DISPID dispid;
};

// The low word of a DISPID is not the vtable slot in general: GetPayrollData has 7 for both, but
// GetXMLFileAsString is 0x60030010 and sits in slot 13. A caller must therefore take the number
// from the name lookup or the type library.
TEST_F(Library, NamesResolveToTheirDispidsInAnyLetterCase) {
  const NamedMember cases[] = {
      {"Corvelle.PayrollData", u"GetPayrollData", 0x60030007},
      {"Corvelle.PayrollData", u"getappvernumber", 0x6003000C},
      {"Corvelle.PayrollData", u"GETVERSIONSTRING", 0x6003000D},
      {"Corvelle.PayrollData", u"GetKvData", 0x60030011},
      {"Corvelle.TextFile", u"gettextfile", 0x60030005},
      {"Corvelle.XMLFile", u"GetXMLFile", 0x60030005},
      {"Corvelle.XMLFile", u"getxmlfortaxlaws", 0x6003000A},
      {"Corvelle.XMLFile", u"GetXmlFromXlTable", 0x6003000B},
      {"Corvelle.XMLFile", u"GETXMLFILEASSTRING", 0x60030010},
  };
  for (const NamedMember& c : cases) {
    auto object = Create(c.progid);
    // GetIDsOfNames takes pointers to mutable characters, and the case is const, so the name is
    // copied first.
    std::u16string name = c.name;
    OLECHAR* names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, kLocaleUsEnglish, &id), S_OK) << c.progid;
    EXPECT_EQ(id, c.dispid) << c.progid;
  }
}

TEST_F(Library, NoNameReachesTheEmptySlotsOfXMLFile) {
  auto xml = Create("Corvelle.XMLFile");
  // GetTextFile is a real name, but of another class: lookup must stay within the object's own
  // interface.
  for (std::u16string name : {u"", u"EmptySlot8", u"EmptySlot9", u"EmptySlot10", u"GetTextFile"}) {
    OLECHAR* names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(xml->GetIDsOfNames(GUID_NULL, names, 1, kLocaleUsEnglish, &id), DISP_E_UNKNOWNNAME);
  }
  // Tries the bare slot numbers as well as 0x60030008 and 0x60030009, the gap between GetXMLFile
  // at 0x60030005 and getXMLForTaxLaws at 0x6003000A.
  for (DISPID id : {0, 8, 9, 10, 0x60030008, 0x60030009}) {
    DISPPARAMS none{};
    EXPECT_EQ(xml->Invoke(id, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
  }
  // Through the vtable the slots are there, and refuse.
  ComPtr<_XMLFile> typed;
  ASSERT_EQ(xml.As(IID__XMLFile, &typed), S_OK);
  EXPECT_EQ(typed->EmptySlot8(), E_NOTIMPL);
  EXPECT_EQ(typed->EmptySlot9(), E_NOTIMPL);
  EXPECT_EQ(typed->EmptySlot10(), E_NOTIMPL);
}

// The vtable slot of a virtual member function, from its pointer-to-member
// representation (the slot's byte offset plus one).
template <class M>
int SlotOf(M member) {
  // With 8-byte pointers, slot 7 lies at byte 56 and is stored as 57, so (57 - 1) / 8 gives 7
  // again. This holds for virtual members only; for others the first word is the function's
  // address.
  struct Repr {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  } repr;
  // Stops the build on an ABI whose member pointers have another size, where the copy below would
  // read the wrong layout.
  static_assert(sizeof(M) == sizeof(Repr));
  std::memcpy(&repr, &member, sizeof repr);
  return static_cast<int>((repr.ptr - 1) / sizeof(void*));
}

TEST(TypeLibrary, DeclaredSlotsMatchTheVtables) {
  // The name must be one the interface declares, because the result of FindMember is dereferenced
  // at once.
  auto slot = [](const InterfaceDesc& iface, const char* name) {
    return FindMember(iface, std::string_view(name))->slot;
  };
  EXPECT_EQ(SlotOf(&_PayrollData::GetPayrollData), slot(kPayrollDataInterface, "GetPayrollData"));
  EXPECT_EQ(SlotOf(&_PayrollData::getAppVerNumber), slot(kPayrollDataInterface, "getAppVerNumber"));
  EXPECT_EQ(SlotOf(&_PayrollData::getVersionString), slot(kPayrollDataInterface, "getVersionString"));
  EXPECT_EQ(SlotOf(&_PayrollData::GetKVData), slot(kPayrollDataInterface, "GetKVData"));
  EXPECT_EQ(SlotOf(&_TextFile::GetTextFile), slot(kTextFileInterface, "GetTextFile"));
  EXPECT_EQ(SlotOf(&_XMLFile::GetXMLFile), slot(kXMLFileInterface, "GetXMLFile"));
  EXPECT_EQ(SlotOf(&_XMLFile::EmptySlot8), 8);
  EXPECT_EQ(SlotOf(&_XMLFile::EmptySlot10), 10);
  EXPECT_EQ(SlotOf(&_XMLFile::getXMLForTaxLaws), slot(kXMLFileInterface, "getXMLForTaxLaws"));
  EXPECT_EQ(SlotOf(&_XMLFile::getXMLFromXLTable), slot(kXMLFileInterface, "getXMLFromXLTable"));
  EXPECT_EQ(SlotOf(&_XMLFile::GetXMLFileAsString), slot(kXMLFileInterface, "GetXMLFileAsString"));
  // Fixed numbers anchor the comparisons above, which would still agree if a vtable and its
  // description shifted together. IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so 7 is the
  // first slot of an interface's own.
  EXPECT_EQ(SlotOf(&_PayrollData::GetPayrollData), 7);
  EXPECT_EQ(SlotOf(&_XMLFile::GetXMLFileAsString), 13);
}

TEST(TypeLibrary, DescribesTheClassesEnumerationsAndParameters) {
  const TypeLibDesc& lib = kCorvelleTypeLib;
  EXPECT_STREQ(lib.name, "Corvelle");
  EXPECT_EQ(GuidToString(lib.libid), "{D5EDAB76-6931-49F8-8E9F-9FFEBCE39BFE}");
  EXPECT_EQ(lib.major, 1);
  EXPECT_EQ(lib.minor, 3);
  EXPECT_EQ(lib.lcid, 1033u);
  // The count is asserted fatally because the checks below index into the list.
  ASSERT_EQ(lib.coclasses.size(), 3u);
  EXPECT_STREQ(lib.coclasses[2].progid, "Corvelle.XMLFile");
  EXPECT_EQ(GuidToString(lib.coclasses[0].clsid), "{8FEDE364-AB37-4551-80C9-6D468E222AB2}");

  struct EnumCase {
    const char* name;
    const char* member;
    int value;
  };
  for (const EnumCase& c :
       {EnumCase{"optBasis", "optCash", 2}, EnumCase{"transactionSubset", "allCashReceiptsDetail", 5},
        EnumCase{"transactionDetailLevel", "detailOnly", 3}}) {
    // Without this flag a misspelt or missing member would match nothing and the case would pass
    // unnoticed.
    bool found = false;
    for (const EnumDesc& e : lib.enums) {
      for (const EnumMemberDesc& m : e.members) {
        if (std::string_view(e.name) == c.name && std::string_view(m.name) == c.member) {
          EXPECT_EQ(m.value, c.value);
          found = true;
        }
      }
    }
    EXPECT_TRUE(found) << c.member;
  }

  const MemberDesc* kv = FindMember(kPayrollDataInterface, std::string_view("GetKVData"));
  ASSERT_EQ(kv->params.size(), 6u);
  EXPECT_STREQ(kv->params[0].type_name, "Worksheet");
  EXPECT_EQ(*kv->params[0].iid, IID_ExcelWorksheet);
  EXPECT_STREQ(kv->params[4].name, "transSubset");
  EXPECT_STREQ(kv->params[4].type_name, "transactionSubset");
  const MemberDesc* text = FindMember(kTextFileInterface, std::string_view("GetTextFile"));
  const MemberDesc* xml = FindMember(kXMLFileInterface, std::string_view("GetXMLFile"));
  // The two exports differ by one parameter, and the lists already part at index 3: text has
  // delimiter there, XML has kvQueryType. Positions therefore cannot be carried over from one to
  // the other.
  ASSERT_EQ(text->params.size(), 20u);
  ASSERT_EQ(xml->params.size(), 19u);
  EXPECT_STREQ(text->params[3].name, "delimiter");
  EXPECT_STREQ(xml->params[3].name, "kvQueryType");
  EXPECT_STREQ(text->params[19].name, "kvModDateTo");
  for (const ParamDesc& p : text->params) EXPECT_NE(p.type & VT_BYREF, 0) << p.name;
}

TEST_F(Library, InvokeChecksArgumentsBeforeReachingTheMember) {
  auto payroll = Create("Corvelle.PayrollData");
  DISPPARAMS none{};
  EXPECT_EQ(payroll->Invoke(0x60030011, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);

  // GetKVData(ws, lowDate, highDate, accountingBasis, transSubset, detailLevel), last first.
  Variant args[] = {Variant::Int32(1),    Variant::Int32(1),    Variant::String("cash"),
                    Variant::Date(39900), Variant::Date(39800), Variant::Dispatch(nullptr)};
  // DISPPARAMS needs one contiguous array of VARIANTs. The args array must outlive the calls,
  // since it holds the values these entries were copied from.
  std::vector<VARIANT> raw;
  for (auto& a : args) raw.push_back(*a.get());
  DISPPARAMS params{raw.data(), nullptr, 6, 0};
  UINT arg_error = 0;
  EXPECT_EQ(
      payroll->Invoke(0x60030011, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, nullptr, nullptr, &arg_error),
      DISP_E_TYPEMISMATCH);
  // The index counts in the reversed array: accountingBasis is parameter 3 of 0 to 5, so it is
  // reported as 5 - 3 = 2.
  EXPECT_EQ(arg_error, 2u);  // accountingBasis

  // An object that is no worksheet is refused for ws.
  auto not_a_sheet = Create("Corvelle.TextFile");
  // Puts a valid number in place of the string "cash", so that ws is the only argument left to
  // refuse. As the first parameter it is last in the array, at index 5.
  raw[2] = *args[0].get();
  Variant wrong = Variant::Dispatch(not_a_sheet.get());
  raw[5] = *wrong.get();
  EXPECT_EQ(
      payroll->Invoke(0x60030011, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, nullptr, nullptr, &arg_error),
      DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_error, 5u);
}

TEST_F(Library, FailingMembersSaySoThroughExcepInfo) {
  auto xml = Create("Corvelle.XMLFile");
  BSTR text = SysAllocString(u"no year");
  // The argument refers to the caller's string, as by-reference parameters expect, so text must
  // stay alive through the call and is freed by hand at the end.
  Variant arg = Variant::ByRef(VT_BSTR, &text);
  DISPPARAMS params{arg.get(), nullptr, 1, 0};
  Variant result;
  EXCEPINFO exception{};
  EXPECT_EQ(
      xml->Invoke(0x60030010, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, result.get(), &exception, nullptr),
      DISP_E_EXCEPTION);
  // A run-time error number is carried in the low word of 0x800A0000: 13 is 0x0D, giving
  // 0x800A000D.
  EXPECT_EQ(exception.scode, static_cast<HRESULT>(0x800A000D));  // run-time error 13
  EXPECT_EQ(ToUtf8(exception.bstrDescription), "Type mismatch");
  ClearExcepInfo(&exception);
  SysFreeString(text);
}

TEST_F(Library, CountsObjectsForUnloading) {
  EXPECT_EQ(CanUnloadNow(), S_OK);
  {
    auto a = Create("Corvelle.PayrollData");
    auto b = Create("Corvelle.TextFile");
    auto c = Create("Corvelle.XMLFile");
    // A second reference to an object already counted; it too must be released by the end of the
    // block before the library reports S_OK.
    ComPtr<IDispatch> again = a;
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(CoFreeUnusedLibraries(), 0);
    EXPECT_TRUE(IsLibraryLoaded(kLibrary));
  }
  EXPECT_EQ(CanUnloadNow(), S_OK);
  EXPECT_EQ(CoFreeUnusedLibraries(), 1);
  // The fixture's handle still keeps the library mapped here, so this answer concerns the
  // runtime's own loading, not whether the code is in the process.
  EXPECT_FALSE(IsLibraryLoaded(kLibrary));
}

TEST_F(Library, ObjectsAnswerOnlyOnTheirCreatorsThread) {
  auto text = Create("Corvelle.TextFile");
  auto xml = Create<IObjectSafety>("Corvelle.XMLFile", IID_IObjectSafety);
  // Starting from S_OK means a call that never stored its result would fail the checks. They run
  // after join, so the two threads never touch these variables at once.
  HRESULT names = S_OK, invoke = S_OK, safety = S_OK;
  std::thread([&] {
    std::u16string name = u"GetTextFile";
    OLECHAR* list[] = {name.data()};
    DISPID id;
    names = text->GetIDsOfNames(GUID_NULL, list, 1, kLocaleUsEnglish, &id);
    DISPPARAMS none{};
    // No arguments are passed, yet the expected answer is the wrong-thread one: the thread check
    // comes ahead of any complaint about the arguments.
    invoke = text->Invoke(0x60030005, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    DWORD supported, enabled;
    safety = xml->GetInterfaceSafetyOptions(&IID_IDispatch, &supported, &enabled);
  }).join();
  EXPECT_EQ(names, RPC_E_WRONG_THREAD);
  EXPECT_EQ(invoke, RPC_E_WRONG_THREAD);
  EXPECT_EQ(safety, RPC_E_WRONG_THREAD);
}

TEST_F(Library, OnlyXMLFileIsSafeForScripting) {
  ComPtr<IObjectSafety> safety;
  EXPECT_EQ(Create("Corvelle.PayrollData").As(&safety), E_NOINTERFACE);
  EXPECT_EQ(Create("Corvelle.TextFile").As(&safety), E_NOINTERFACE);
  // The temporary from Create is gone after this statement; the reference in safety keeps the
  // object alive for the calls below.
  ASSERT_EQ(Create("Corvelle.XMLFile").As(&safety), S_OK);
  // The start procedure ran before the first object: both flags are set.
  DWORD supported = 0, enabled = 0;
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(&IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(enabled, 1u);
  EXPECT_EQ(safety->GetInterfaceSafetyOptions(&IID_IPersistStream, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 2u);
}

struct SafetyCase {
  const IID* iid;
  DWORD mask;
  DWORD enabled;
  HRESULT get;     // GetInterfaceSafetyOptions
  DWORD reported;  // its enabled options
  HRESULT set;     // SetInterfaceSafetyOptions(mask, enabled)
};

// A set succeeds when mask AND enabled equals exactly the one option the interface accepts: 1 for
// IDispatch, 2 for the persistence interfaces. So mask 3 with enabled 1 gives 1 and passes for
// IDispatch, while 3 with 3 gives 3 and fails.
TEST(ObjectSafety, AnswersByInterfaceAndFlags) {
  const SafetyFlags on{true, true};
  const SafetyCase cases[] = {
      {&IID_IDispatch, 1, 1, S_OK, 1, S_OK},
      {&IID_IDispatch, 3, 3, S_OK, 1, E_FAIL},  // the AND must be exactly 1
      {&IID_IDispatch, 3, 1, S_OK, 1, S_OK},
      {&IID_IDispatch, 2, 2, S_OK, 1, E_FAIL},
      {&IID_IPersistStream, 2, 2, S_OK, 2, S_OK},
      {&IID_IPersistStorage, 3, 2, S_OK, 2, S_OK},
      {&IID_IPersistPropertyBag, 1, 1, S_OK, 2, E_FAIL},
      {&IID_IUnknown, 1, 1, E_NOINTERFACE, 77, E_NOINTERFACE},
      {&IID__XMLFile, 1, 1, E_NOINTERFACE, 77, E_NOINTERFACE},
  };
  for (const SafetyCase& c : cases) {
    // 77 is a marker no real answer uses: finding it afterwards shows that an unknown interface
    // leaves the enabled options untouched.
    DWORD supported = 0, enabled = 77;
    EXPECT_EQ(GetSafetyOptions(on, c.iid, &supported, &enabled), c.get) << GuidToString(*c.iid);
    EXPECT_EQ(supported, 3u);  // set even when the interface is unknown
    EXPECT_EQ(enabled, c.reported) << GuidToString(*c.iid);
    EXPECT_EQ(SetSafetyOptions(on, c.iid, c.mask, c.enabled), c.set) << GuidToString(*c.iid) << " " << c.mask;
  }
  DWORD supported = 0, enabled = 77;
  // A null interface pointer is accepted by both functions, unlike an unknown interface, which
  // gets E_NOINTERFACE.
  EXPECT_EQ(GetSafetyOptions(on, nullptr, &supported, &enabled), S_OK);
  EXPECT_EQ(supported, 3u);
  EXPECT_EQ(SetSafetyOptions(on, nullptr, 0, 0), S_OK);

  // Before the start procedure both flags are false: nothing is enabled.
  const SafetyFlags off{};
  EXPECT_EQ(GetSafetyOptions(off, &IID_IDispatch, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 0u);
  EXPECT_EQ(GetSafetyOptions(off, &IID_IPersistStream, &supported, &enabled), S_OK);
  EXPECT_EQ(enabled, 0u);
  // The same mask and options succeeded above with both flags on, so the failure here comes from
  // the flags alone.
  EXPECT_EQ(SetSafetyOptions(off, &IID_IDispatch, 1, 1), E_FAIL);
  EXPECT_EQ(SetSafetyOptions(off, &IID_IPersistStream, 2, 2), E_FAIL);
}

}  // namespace
