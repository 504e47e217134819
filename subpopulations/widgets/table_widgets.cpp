#include "table_widgets.h"

#include <QHeaderView>
#include <QTableWidget>

namespace subpop {

void showTable(QTableWidget& table, const TableContent& content) {
    table.clear();
    table.setRowCount(0);
    table.setColumnCount(0);
    if (content.horizontalHeader.isEmpty() && content.rows.empty())
        return;
    table.setColumnCount(content.horizontalHeader.size());
    table.setRowCount(static_cast<int>(content.rows.size()));
    table.setHorizontalHeaderLabels(content.horizontalHeader);
    table.setVerticalHeaderLabels(content.verticalHeader);
    for (int r = 0; r < static_cast<int>(content.rows.size()); ++r) {
        const QStringList& cells = content.rows[static_cast<size_t>(r)];
        for (int col = 0; col < cells.size(); ++col)
            table.setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    for (const auto& [column, width] : content.columnWidths)
        table.setColumnWidth(column, width);
}

} // namespace subpop
