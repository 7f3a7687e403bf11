// The fixture source, for tests: a JSON object whose keys are values of "kvQueryType"
// (exact case) or "*" for any other, each value an array of records (arrays
// of field strings; record 1 the company record, record 2 the header), or
// {"fail": "0x80004005"} to fail with that status without writing, or
// {"crash": true} to end the server without answering, or {"records": [...],
// "crash_after": N} ("hang_after": N) to write the first N records and then
// end the server (or stop answering) part-way through the record file. In the
// same object, "tail": "cut" writes the last record with its length whole and
// its text cut short, "tail": "zero" a length of 0 before the last record.
#pragma once

#include <string>

#include "platform/bridge/server/sources/company_source.h"

namespace halyard {

// Its model is the fixture's records: the call's query type picks an entry,
// and the other options are not looked at.
class FixtureSource final : public CompanySource {
 public:
  explicit FixtureSource(std::string path) : path_(std::move(path)) {}
  // Throws velcom::CallFailure for a fixture that cannot be read or is no JSON object.
  std::unique_ptr<CompanyModel> Open() override;

 private:
  std::string path_;
};

}  // namespace halyard
