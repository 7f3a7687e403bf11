/*
 * Answers RunExport from a JSON file instead of a company file. The entry for the query type, or
 * else the one under "*", is either an array of records to write or an object that asks for a
 * failure: an error status, an immediate exit, or a stop after a given number of records. Records
 * are written as given, so the fixture supplies the company record and captions itself.
 */
#include "platform/bridge/server/fixture.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/bridge/server/bridge_error.h"
#include "product/acquire/record_file.h"

namespace halyard {
namespace {

// What was written so far reaches the file; then the server dies, or waits
// without answering until its caller gives up and ends it.
[[noreturn]] void StopMidWrite(velmora::acquire::RecordFileWriter& writer, bool hang) {
  // Closing comes first because _Exit runs no destructors and would lose whatever the writer still
  // buffers.
  writer.Close();
  if (!hang) std::_Exit(70);
  for (;;) ::pause();
}

}  // namespace

void ExportFromFixture(velsys::Env& env, const std::string& fixture_path, const std::string& query_type,
                       const std::string& record_file) {
  std::ifstream in(fixture_path);
  if (!in) throw BridgeError(velcom::E_FAIL, "The fixture " + fixture_path + " cannot be read");
  // With exceptions off, a syntax error gives a discarded value, which the next check turns into a
  // BridgeError.
  const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object())
    throw BridgeError(velcom::E_FAIL, "The fixture " + fixture_path + " is not a JSON object");
  auto entry = doc.find(query_type);
  if (entry == doc.end()) entry = doc.find("*");
  if (entry == doc.end())
    throw BridgeError(velcom::E_INVALIDARG, "The fixture has no entry for the query type \"" + query_type + "\"");

  // {"records": [...], "crash_after": N} or {..., "hang_after": N}: a bridge
  // that dies, or stops answering, part-way through its record file.
  const nlohmann::json* records = &*entry;
  // SIZE_MAX stands for no stop, since the count of written records never gets there.
  std::size_t stop_after = SIZE_MAX;
  bool hang = false;
  if (entry->is_object() && entry->contains("records")) {
    records = &(*entry)["records"];
    hang = entry->contains("hang_after");
    // If both members are present, hang_after is the one used.
    stop_after = entry->value(hang ? "hang_after" : "crash_after", SIZE_MAX);
  } else if (entry->is_object()) {
    // An object without "records" writes nothing: it ends the process or throws before the record
    // file is opened.
    if (entry->value("crash", false)) std::_Exit(70);
    const std::string code = entry->value("fail", "0x80004005");
    const auto status = static_cast<velcom::HRESULT>(std::strtoul(code.c_str(), nullptr, 16));
    throw BridgeError(status, "The fixture makes the query " + query_type + " fail with " + code);
  }
  if (!records->is_array()) throw BridgeError(velcom::E_FAIL, "The fixture's entry for " + query_type + " is malformed");

  std::error_code error;
  auto writer = velmora::acquire::RecordFileWriter::Create(env, record_file, error);
  if (!writer) throw BridgeError(velcom::E_FAIL, "The record file could not be written: " + error.message());
  std::vector<std::string> fields;
  std::size_t written = 0;
  for (const auto& record : *records) {
    // Tested before each write: with a stop after 2 of 3 records, two are written and the third is
    // not; with 0 the file stays empty.
    if (written == stop_after) StopMidWrite(*writer, hang);
    if (!record.is_array()) throw BridgeError(velcom::E_FAIL, "A fixture record is not an array of fields");
    fields.clear();
    // Values other than strings are written as their JSON text: 12.5 gives "12.5" and null gives
    // "null".
    for (const auto& field : record) fields.push_back(field.is_string() ? field.get<std::string>() : field.dump());
    if (auto e = writer->WriteFields(std::span<const std::string>(fields)))
      throw BridgeError(velcom::E_FAIL, "The record file could not be written: " + e.message());
    ++written;
  }
  // Catches a stop equal to the number of records, which the loop ends without testing. A larger
  // one is never reached, and the export completes normally.
  if (written == stop_after) StopMidWrite(*writer, hang);
  if (auto e = writer->Close()) throw BridgeError(velcom::E_FAIL, "The record file could not be written: " + e.message());
}

}  // namespace halyard
