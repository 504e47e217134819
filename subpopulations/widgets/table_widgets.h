#pragma once

#include "result_tables.h"

class QTableWidget;

namespace subpop {

// Clears `table` (items, headers, rows and columns) and shows `content` in it, each cell
// a new editable item. Every column is as wide as its widest cell and its header need in
// the table's font, never narrower than the content's minimum for it: no text is elided.
void showTable(QTableWidget& table, const TableContent& content);

} // namespace subpop
