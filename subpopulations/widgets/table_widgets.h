#pragma once

#include "result_tables.h"

#include <QString>

class QTableWidget;

namespace subpop {

// Clears `table` (items, headers, rows and columns) and shows `content` in it, each cell
// a new item. Every column is as wide as its widest cell and its header need in the table's
// font, never narrower than the content's minimum for it: no text is elided. Rows are one
// text line high; the row header shows only when a row has a name.
void showTable(QTableWidget& table, const TableContent& content);

// Makes a result table read-only: its cells can be selected (single cells, ranges, rows by
// their header) but not edited, and Ctrl+C (the platform's copy key) puts the selection on
// the clipboard as copyTableText gives it. Called once per table.
void prepareResultTable(QTableWidget& table);

// The selected cells as a spreadsheet takes them: the rows of the selection's bounding
// rectangle joined by "\n", their cells by "\t", an empty field for a cell of the
// rectangle that is not selected. Empty when nothing is selected.
QString copyTableText(const QTableWidget& table);

// At least as wide as its columns, its row header and its frame: a short table (the cluster
// counts) never needs its horizontal scroll bar, whatever the font.
void fitTableWidth(QTableWidget& table);

} // namespace subpop
