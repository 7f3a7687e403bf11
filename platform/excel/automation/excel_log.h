// $VELMORA_EXCEL_LOG: one JSON line per put of StatusBar, Cursor or
// ScreenUpdating, {"op": NAME, "value": V}, with V as it was put.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/variant.h"

namespace velexcel {

class ExcelLog {
 public:
  // An empty path logs nothing.
  explicit ExcelLog(std::string path) : path_(std::move(path)) {}
  ExcelLog(const ExcelLog&) = delete;
  ExcelLog& operator=(const ExcelLog&) = delete;
  ~ExcelLog();

  void Record(std::string_view op, const velcom::VARIANT& value);
  void SetPath(std::string path);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace velexcel
