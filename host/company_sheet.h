// The default workbook of `velmora sheet`: a "Data" sheet to fill and a
// "Company" sheet listing every company named cell with its label.
#pragma once

#include "platform/excel/excel.h"

namespace host {

velexcel::Excel NewReportWorkbook();

}  // namespace host
