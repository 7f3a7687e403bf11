// The worksheet loader: a record file becomes the company named cells, the
// header row and one row per data record, after a check that the worksheet
// can hold them all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/interfaces.h"
#include "platform/sys/env.h"

namespace velmora::worksheet {

// Writes records into the rows of one worksheet.
class RowWriter {
 public:
  explicit RowWriter(velcom::IDispatch* worksheet);

  // Writes field n of the record into column n of the row (SetCell); a field
  // wrapped as ="..." goes in as it is. A cell the application refuses is
  // skipped. A record wider than the widest worksheet is refused whole
  // (throws velcom::CallFailure) before any of it is written.
  void WriteRow(std::int32_t row, std::string_view record);

  // Writes one value into the worksheet's own cell (Range(address).Value): a
  // same-named sheet of another workbook is never touched.
  void SetCell(std::int32_t row, int column, std::string_view value);

 private:
  velcom::IDispatch* worksheet_;
  velcom::DISPID range_id_ = velcom::DISPID_UNKNOWN;  // looked up once
  // The address and value arguments, refilled for every cell.
  velcom::ReusableBstr address_;
  velcom::ReusableBstr value_;
};

struct LoadContext {
  velsys::Env& env;
  velcom::IDispatch* worksheet;
  velcom::IDispatch* application;
  // The application's major version, as the object's getAppVerNumber gives it.
  std::function<std::int32_t()> app_version;
};

// Loads the record file into the worksheet; one that ends before the header
// loads no row. A record file that cannot be opened or read (a failed read, a
// record cut short, records after a length of 0) throws velcom::CallFailure
// with the run-time error; what was written before stays. An interrupt
// throws velsys::RuntimeError 18.
void LoadWorksheet(const LoadContext& context, const std::string& file_name);

}  // namespace velmora::worksheet
