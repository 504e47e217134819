#pragma once

#include "result_tables.h"

class QTableWidget;

namespace subpop {

// Clears `table` (items, headers, rows and columns) and shows `content` in it, each cell
// a new editable item.
void showTable(QTableWidget& table, const TableContent& content);

} // namespace subpop
