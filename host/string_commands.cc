// velmora xml-string, tax-laws and xl-table: the string members of
// Corvelle.XMLFile. Each result goes to stdout as UTF-8, followed by "\n".
#include <iostream>
#include <memory>
#include <vector>

#include "host/commands.h"
#include "host/interrupts.h"
#include "host/invoke.h"
#include "platform/com/bstr.h"

namespace host {
namespace {

// One call by name: the member and its string arguments in the member's own order. The parser
// holds references to the elements of args, so the vector must not be resized once options are
// bound to it.
struct StringCall {
  std::string member;
  std::vector<std::string> args;
};

// Writes a string result a slice at a time, so that a document of hundreds
// of megabytes is never held twice.
void PrintStringResult(const velcom::VARIANT& result) {
  // Only a string result is sliced. An empty result prints just the final line feed, and other
  // types go through their display text.
  if (result.vt == velcom::VT_BSTR) {
    const std::u16string_view text = velcom::View(result.bstrVal);
    constexpr std::size_t kSlice = 1 << 16;
    // The loop has no fixed step, because a slice may be one unit shorter than kSlice.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t size = std::min(kSlice, text.size() - at);
      // Keep a surrogate pair together.
      const char16_t last = text[at + size - 1];
      // With 65,537 units and a high surrogate at index 65,535, the first slice shrinks to 65,535
      // units and the second takes the remaining 2, the whole pair. Cut between the halves,
      // neither slice could be converted properly. The last slice is never shortened, so size
      // cannot fall to 0 and the loop always advances.
      if (at + size < text.size() && last >= 0xD800 && last <= 0xDBFF) --size;
      std::cout << velcom::Utf16ToUtf8(text.substr(at, size));
      at += size;
    }
  } else if (result.vt != velcom::VT_EMPTY) {
    std::cout << velcom::VariantToDisplay(result);
  }
  std::cout << "\n";
  std::cout.flush();
}

// Shared by the three commands, which differ only in the request they pass. The result is printed
// whether or not a message box was shown; the box changes only the exit status.
int RunStringCall(const StringCall& request) {
  auto object = CreateByProgId("Corvelle.XMLFile");
  if (!object) return kExitCallFailed;
  std::vector<velcom::Variant> args;
  for (const std::string& value : request.args) args.push_back(velcom::Variant::String(value));
  // Comes after the object is created and just before the call, the step that may wait for a
  // server.
  EnableInterrupts();
  Invocation call = InvokeByName(object.get(), request.member, args);
  if (velcom::Failed(call.status)) {
    PrintFailure(request.member, call.status, call.description);
    return kExitCallFailed;
  }
  PrintStringResult(*call.result.get());
  return ReturnedStatus();
}

}  // namespace

void RegisterStringCommands(CLI::App& app, CommandContext& context) {
  // The one empty text is the slot that --year fills; without it args[0] would not exist when the
  // option is bound.
  auto payroll = std::make_shared<StringCall>(StringCall{"GetXMLFileAsString", {""}});
  auto* xml_string = app.add_subcommand(
      "xml-string", "Print a year's combined payroll document (Corvelle.XMLFile GetXMLFileAsString)");
  xml_string->add_option("--year", payroll->args[0], "The calendar year, for example 2009")->required();
  xml_string->callback([&context, payroll] { context.exit_status = RunStringCall(*payroll); });

  // Each command has a request of its own, kept alive by its callback until the parse has run it.
  auto laws = std::make_shared<StringCall>(StringCall{"getXMLForTaxLaws", {""}});
  auto* tax_laws = app.add_subcommand(
      "tax-laws", "Print the XML of a tax-law list such as T=12,PI=34 (Corvelle.XMLFile getXMLForTaxLaws)");
  tax_laws->add_option("TEXT", laws->args[0], "Items KIND=ID separated by commas")->required();
  tax_laws->callback([&context, laws] { context.exit_status = RunStringCall(*laws); });

  // Two slots, in the order the member takes them: the field name, then the table text.
  auto table = std::make_shared<StringCall>(StringCall{"getXMLFromXLTable", {"", ""}});
  auto* xl_table = app.add_subcommand(
      "xl-table",
      "Print the XML of a colon table: a header line, then data lines (Corvelle.XMLFile getXMLFromXLTable)");
  xl_table->add_option("FIELD", table->args[0], "The element name of each row")->required();
  xl_table->add_option("TEXT", table->args[1], "The table, lines separated by line feeds, columns by colons")
      ->required();
  xl_table->callback([&context, table] { context.exit_status = RunStringCall(*table); });
}

}  // namespace host
