// The default workbook of `velmora sheet`: a "Data" sheet to fill and a
// "Company" sheet listing every company named cell with its label.
#pragma once

#include "platform/excel/automation/excel.h"

namespace host {

velexcel::Excel NewReportWorkbook();
// After the fill: the Data sheet laid out as a table a person reads (bold,
// frozen header, autofilter, columns fitted to their content).
void LayOutReportWorkbook(velexcel::Excel& excel);

}  // namespace host
