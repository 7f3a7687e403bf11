// Dispatch through type-library tables: names, argument checks, coercion,
// by-reference write-back, failures and the creator-thread rule.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/com_ptr.h"
#include "tests/com/calculator.h"

namespace {

using namespace velcom;
using velcom_test::Calculator;

ComPtr<IDispatch> NewCalculator() {
  ComPtr<IDispatch> object;
  EXPECT_EQ(velcom_test::CreateCalculator(IID_IDispatch, object.OutVoid()), S_OK);
  return object;
}

// The name is taken by value because GetIDsOfNames wants pointers to writable characters.
DISPID IdOf(IDispatch* object, std::u16string name) {
  OLECHAR* names[] = {name.data()};
  DISPID id = 0;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, names, 1, kLocaleUsEnglish, &id), S_OK);
  return id;
}

// Invokes with the arguments in call order (they are passed last first).
struct Call {
  HRESULT hr;
  Variant result;
  EXCEPINFO exception{};
  // A start value that is no valid index here, so a test can tell that Invoke really wrote one.
  UINT arg_error = 99;
  // The strings in the exception record belong to the caller of Invoke. Calls are handed around by
  // unique_ptr, since a copied record would free them twice.
  ~Call() { ClearExcepInfo(&exception); }
};
// The VARIANTs are plain copies that own nothing. A temporary Variant in the argument list lives
// until the end of the full expression, so its string is still there while the member runs.
std::unique_ptr<Call> Invoke(IDispatch* object, DISPID id, std::vector<VARIANT> args) {
  std::reverse(args.begin(), args.end());
  DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
  auto call = std::make_unique<Call>();
  call->hr = object->Invoke(id, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, call->result.get(),
                            &call->exception, &call->arg_error);
  return call;
}

TEST(Dispatch, NamesResolveInAnyLetterCaseAndParametersByPosition) {
  auto calc = NewCalculator();
  EXPECT_EQ(IdOf(calc.get(), u"add"), velcom_test::kAdd);
  EXPECT_EQ(IdOf(calc.get(), u"SHOUT"), velcom_test::kShout);
  std::u16string member = u"Shift", p1 = u"DAYS", p2 = u"when", bad = u"nope";
  // The first name is the member and the rest are its parameters, whose identifiers are their
  // positions: DAYS is 1 and when is 0, whatever the order of asking. One unknown name fails the
  // call, yet the others are still filled in.
  OLECHAR* names[] = {member.data(), p1.data(), p2.data(), bad.data()};
  DISPID ids[4];
  EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, names, 4, kLocaleUsEnglish, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], velcom_test::kShift);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 0);
  EXPECT_EQ(ids[3], DISPID_UNKNOWN);
  OLECHAR* unknown[] = {bad.data()};
  EXPECT_EQ(calc->GetIDsOfNames(GUID_NULL, unknown, 1, kLocaleUsEnglish, ids), DISP_E_UNKNOWNNAME);
}

TEST(Dispatch, ChecksArgumentCountAndTypes) {
  auto calc = NewCalculator();
  EXPECT_EQ(Invoke(calc.get(), velcom_test::kAdd, {*Variant::Int32(1).get()})->hr, DISP_E_BADPARAMCOUNT);
  // No row of the member table has this identifier.
  EXPECT_EQ(Invoke(calc.get(), 999, {})->hr, DISP_E_MEMBERNOTFOUND);
  Variant two = Variant::Int32(2), junk = Variant::String("junk");
  auto call = Invoke(calc.get(), velcom_test::kAdd, {*two.get(), *junk.get()});
  EXPECT_EQ(call->hr, DISP_E_TYPEMISMATCH);
  EXPECT_EQ(call->arg_error, 0u);  // "junk" is the last argument, first in the array
}

TEST(Dispatch, ConvertsValuesAndReturnsTheResult) {
  auto calc = NewCalculator();
  Variant a = Variant::String("40"), b = Variant::Double(1.5);  // 1.5 rounds to 2
  // Add takes references to Longs, but plain values are accepted: each is converted to a Long for
  // the member to point at, giving 40 + 2 = 42.
  auto call = Invoke(calc.get(), velcom_test::kAdd, {*a.get(), *b.get()});
  ASSERT_EQ(call->hr, S_OK);
  EXPECT_EQ(call->result.vt(), VT_I4);
  EXPECT_EQ(call->result.get()->lVal, 42);
}

TEST(Dispatch, ByValueParametersReachTheMemberAsValues) {
  auto calc = NewCalculator();
  // The string becomes the Long 21 before the call, and twice that is 42.
  auto call = Invoke(calc.get(), velcom_test::kTwice, {*Variant::String("21").get()});
  ASSERT_EQ(call->hr, S_OK);
  EXPECT_EQ(call->result.get()->lVal, 42);
}

TEST(Dispatch, WritesReferencesBack) {
  auto calc = NewCalculator();
  // A reference of the declared type reaches the member directly.
  DATE when = 39877;  // 2009-03-05
  LONG days = 3;
  auto call = Invoke(calc.get(), velcom_test::kShift,
                     {*Variant::ByRef(VT_DATE, &when).get(), *Variant::ByRef(VT_I4, &days).get()});
  ASSERT_EQ(call->hr, S_OK);
  // 39877 + 3, written by the member into the caller's own variable.
  EXPECT_EQ(when, 39880);

  // A reference of another type is converted, and converted back afterwards.
  BSTR when_text = SysAllocString(u"2009-03-05");
  call = Invoke(calc.get(), velcom_test::kShift,
                {*Variant::ByRef(VT_BSTR, &when_text).get(), *Variant::ByRef(VT_I4, &days).get()});
  ASSERT_EQ(call->hr, S_OK);
  // Three days after March 5, in the US English date form rather than the form the caller passed
  // in. The variable is read again because its string may have been replaced.
  EXPECT_EQ(View(when_text), u"3/8/2009");
  SysFreeString(when_text);

  // A reference to a variant takes the member's value.
  VARIANT text{};
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"quiet");
  // Shout frees the string it is given and stores a new one, so text.bstrVal must be read afresh
  // after the call.
  call = Invoke(calc.get(), velcom_test::kShout, {*Variant::ByRef(VT_VARIANT, &text).get()});
  ASSERT_EQ(call->hr, S_OK);
  EXPECT_EQ(View(text.bstrVal), u"QUIET");
  EXPECT_EQ(call->result.get()->lVal, 5);
  VariantClear(&text);

  // A value passed by value is never written back.
  Variant by_value = Variant::String("loud");
  call = Invoke(calc.get(), velcom_test::kShout, {*by_value.get()});
  ASSERT_EQ(call->hr, S_OK);
  // Since Shout frees its argument, it has to work on a copy here; otherwise by_value would be
  // left with a dangling string.
  EXPECT_EQ(VariantToDisplay(*by_value.get()), "loud");
}

TEST(Dispatch, NamedArgumentsFindTheirParameters) {
  auto calc = NewCalculator();
  DATE when = 100;
  LONG days = 1;
  // By-reference VARIANTs only point at when and days, so these copies stay valid after the
  // temporaries are gone.
  VARIANT args[] = {*Variant::ByRef(VT_DATE, &when).get(), *Variant::ByRef(VT_I4, &days).get()};
  // Without names the array would be read last first, and args[0] would be days. The identifiers
  // here run parallel to args and override that, so 100 + 1 gives 101.
  DISPID named[] = {0, 1};  // args[0] is "when", args[1] is "days"
  DISPPARAMS params{args, named, 2, 2};
  // Result, exception record and argument index are all optional.
  EXPECT_EQ(calc->Invoke(velcom_test::kShift, GUID_NULL, kLocaleUsEnglish, DISPATCH_METHOD, &params, nullptr, nullptr,
                         nullptr),
            S_OK);
  EXPECT_EQ(when, 101);
}

TEST(Dispatch, FailuresComeBackThroughExcepInfo) {
  auto calc = NewCalculator();
  LONG number = 13;
  auto call = Invoke(calc.get(), velcom_test::kFail, {*Variant::ByRef(VT_I4, &number).get()});
  // Invoke itself reports only that the member failed. The member's own status moves to scode:
  // run-time error 13 is hexadecimal D, hence 0x800A000D.
  EXPECT_EQ(call->hr, DISP_E_EXCEPTION);
  EXPECT_EQ(call->exception.scode, Hr(0x800A000D));
  EXPECT_EQ(ToUtf8(call->exception.bstrDescription), "Failed on purpose with 13");
}

TEST(Dispatch, OtherThreadsAreRefused) {
  auto calc = NewCalculator();
  HRESULT from_other = S_OK;
  // The join comes before the result is read, so the two threads never touch it at once.
  std::thread([&] { from_other = Invoke(calc.get(), velcom_test::kProcessId, {})->hr; }).join();
  EXPECT_EQ(from_other, RPC_E_WRONG_THREAD);
  // The refusal does no harm to the object, which still answers on the thread that created it.
  EXPECT_EQ(Invoke(calc.get(), velcom_test::kProcessId, {})->hr, S_OK);
}

}  // namespace
