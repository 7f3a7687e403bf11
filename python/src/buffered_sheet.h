// The put path of a worksheet whose puts are buffered natively
// (velcom._velcom.BufferedSheet, the base of a script's worksheet class).
// Handed to the component, such a worksheet answers Range("B12") with a
// cell object of this module whose Value put types the text and buffers it
// without entering Python; every other member, and every other Range, is
// the script's own. The script's class provides:
//   _cell(row, col)  its cell object for 0-based row and column
//   _flush()         writes the buffered block (CellBuffer.take())
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "platform/com/com_ptr.h"
#include "platform/com/interfaces.h"
#include "python/src/cell_buffer.h"

namespace velcom_python {

namespace py = pybind11;

struct BufferedSheet {
  BufferedSheet(std::shared_ptr<CellBuffer> buffer, int key) : buffer(std::move(buffer)), key(key) {}
  std::shared_ptr<CellBuffer> buffer;
  int key;  // the sheet among those of one buffer
};

// Whether `object` is a BufferedSheet (under the GIL).
bool IsBufferedSheet(py::handle object);

// Null when `object` is no BufferedSheet.
velcom::ComPtr<velcom::IDispatch> WrapBufferedSheet(py::handle object, const velcom::IID* declared);

// velcom._velcom.CellBuffer and BufferedSheet.
void AddBufferedSheetClasses(py::module_& m);

}  // namespace velcom_python
