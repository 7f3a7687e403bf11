#include "platform/bridge/server/sources/fixture.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string_view>
#include <vector>

#include "platform/bridge/contract/record_writer.h"
#include "platform/com/call_failure.h"

namespace halyard {
namespace {

// What was written so far reaches the file; then the server dies, or waits
// without answering until its caller gives up and ends it.
[[noreturn]] void StopMidWrite(contract::RecordFileWriter& writer, bool hang) {
  writer.Close();
  if (!hang) std::_Exit(70);
  for (;;) ::pause();
}

// How the fixture's record file ends after its records.
enum class Tail { kWhole, kCut, kZero };

Tail TailOf(const nlohmann::json& entry) {
  const std::string tail = entry.value("tail", "");
  if (tail.empty()) return Tail::kWhole;
  if (tail == "cut") return Tail::kCut;
  if (tail == "zero") return Tail::kZero;
  throw velcom::CallFailure(velcom::E_FAIL, "The fixture's tail \"" + tail + "\" is neither \"cut\" nor \"zero\"");
}

// Collects what a writer appends, for a record the fixture damages.
class StringFile final : public velsys::WritableFile {
 public:
  explicit StringFile(std::string& bytes) : bytes_(bytes) {}
  std::error_code Append(std::string_view data) override {
    bytes_.append(data);
    return {};
  }
  std::error_code Close() override { return {}; }

 private:
  std::string& bytes_;
};

// The last record, written around the writer straight into its file: its
// length whole and about half its text, or after a length of 0.
std::error_code WriteLastRecord(Tail tail, const velsys::CodePage& page, std::span<const std::string> fields,
                                contract::RecordFileWriter& writer, velsys::WritableFile& file) {
  if (tail == Tail::kZero) {
    if (auto e = file.Append(std::string(4, '\0'))) return e;
    return writer.WriteFields(fields);
  }
  std::string bytes;
  contract::RecordFileWriter record(std::make_unique<StringFile>(bytes), page);
  if (auto e = record.WriteFields(fields)) return e;
  constexpr std::size_t kLengthBytes = 4;
  return file.Append(std::string_view(bytes).substr(0, kLengthBytes + (bytes.size() - kLengthBytes) / 2));
}

[[noreturn]] void WriteFailed(const std::error_code& error) {
  throw velcom::CallFailure(velcom::E_FAIL, "The record file could not be written: " + error.message());
}

// The fixture's entries by query type.
class FixtureRecords final : public CompanyModel {
 public:
  explicit FixtureRecords(nlohmann::json doc) : doc_(std::move(doc)) {}
  // Throws velcom::CallFailure for a failing entry or a query type with no entry.
  void WriteRecords(velsys::Env& env, const ExportCall& call) override;

 private:
  const nlohmann::json doc_;
};

void FixtureRecords::WriteRecords(velsys::Env& env, const ExportCall& call) {
  const std::string query_type = QueryTypeOf(call.settings);
  auto entry = doc_.find(query_type);
  if (entry == doc_.end()) entry = doc_.find("*");
  if (entry == doc_.end())
    throw velcom::CallFailure(velcom::E_INVALIDARG,
                              "The fixture has no entry for the query type \"" + query_type + "\"");

  // {"records": [...], "crash_after": N} or {..., "hang_after": N}: a bridge
  // that dies, or stops answering, part-way through its record file;
  // {..., "tail": "cut"} or "zero": a file that ends inside its last record,
  // or holds a length of 0 before it.
  const nlohmann::json* records = &*entry;
  std::size_t stop_after = SIZE_MAX;
  bool hang = false;
  Tail tail = Tail::kWhole;
  if (entry->is_object() && entry->contains("records")) {
    records = &(*entry)["records"];
    hang = entry->contains("hang_after");
    stop_after = entry->value(hang ? "hang_after" : "crash_after", SIZE_MAX);
    tail = TailOf(*entry);
  } else if (entry->is_object()) {
    if (entry->value("crash", false)) std::_Exit(70);
    const std::string code = entry->value("fail", "0x80004005");
    const auto status = static_cast<velcom::HRESULT>(std::strtoul(code.c_str(), nullptr, 16));
    throw velcom::CallFailure(status, "The fixture makes the query " + query_type + " fail with " + code);
  }
  if (!records->is_array())
    throw velcom::CallFailure(velcom::E_FAIL, "The fixture's entry for " + query_type + " is malformed");
  if (tail != Tail::kWhole && records->empty())
    throw velcom::CallFailure(velcom::E_FAIL, "The fixture's tail needs a record to damage");

  std::error_code error;
  auto file = env.OpenForWriting(call.record_file, error);
  if (!file) WriteFailed(error);
  velsys::WritableFile& raw = *file;  // owned by the writer, which appends to it unbuffered
  contract::RecordFileWriter writer(std::move(file), env.AnsiCodePage());
  std::vector<std::string> fields;
  std::size_t written = 0;
  for (const auto& record : *records) {
    if (written == stop_after) StopMidWrite(writer, hang);
    if (!record.is_array()) throw velcom::CallFailure(velcom::E_FAIL, "A fixture record is not an array of fields");
    fields.clear();
    for (const auto& field : record) fields.push_back(field.is_string() ? field.get<std::string>() : field.dump());
    ++written;
    const bool damaged = tail != Tail::kWhole && written == records->size();
    const std::error_code e = damaged ? WriteLastRecord(tail, env.AnsiCodePage(), fields, writer, raw)
                                      : writer.WriteFields(std::span<const std::string>(fields));
    if (e) WriteFailed(e);
  }
  if (written == stop_after) StopMidWrite(writer, hang);
  if (auto e = writer.Close()) WriteFailed(e);
}

}  // namespace

std::unique_ptr<CompanyModel> FixtureSource::Open() {
  std::ifstream in(path_);
  if (!in) throw velcom::CallFailure(velcom::E_FAIL, "The fixture " + path_ + " cannot be read");
  auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object())
    throw velcom::CallFailure(velcom::E_FAIL, "The fixture " + path_ + " is not a JSON object");
  return std::make_unique<FixtureRecords>(std::move(doc));
}

}  // namespace halyard
