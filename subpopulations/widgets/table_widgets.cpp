#include "table_widgets.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace subpop {

namespace {

// Width of `text` in `metrics` as the sum of its characters' advances, each measured once.
// Cheap enough for every cell of a large table; it only picks the widest text, which is
// then measured whole.
class AdvanceSum {
public:
    explicit AdvanceSum(const QFontMetricsF& metrics) : metrics_(metrics) {}

    double of(const QString& text) {
        double sum = 0.0;
        for (const QChar c : text) {
            auto known = advances_.find(c.unicode());
            if (known == advances_.end())
                known = advances_.emplace(c.unicode(), metrics_.horizontalAdvance(c)).first;
            sum += known->second;
        }
        return sum;
    }

private:
    const QFontMetricsF& metrics_;
    std::map<char16_t, double> advances_;
};

// The width the widest cell of `column` needs to be drawn without eliding: its text, the
// delegate's margin on each side and the grid line.
int cellsWidth(const QTableWidget& table, const TableContent& content, int column,
               AdvanceSum& advances, const QFontMetricsF& metrics) {
    const QString* widest = nullptr;
    double widestSum = 0.0;
    for (const QStringList& row : content.rows) {
        if (column >= row.size())
            continue;
        const double sum = advances.of(row[column]);
        if (!widest || sum > widestSum) {
            widest = &row[column];
            widestSum = sum;
        }
    }
    if (!widest)
        return 0;
    const double text = std::max(widestSum, metrics.horizontalAdvance(*widest));
    const int margin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    return static_cast<int>(std::ceil(text)) + 2 * margin + (table.showGrid() ? 1 : 0);
}

// Every column as wide as its widest cell and its header need, and at least the content's
// minimum width for it.
void fitColumns(QTableWidget& table, const TableContent& content) {
    const QFontMetricsF metrics(table.font());
    AdvanceSum advances(metrics);
    const std::map<int, int> minimum(content.minimumColumnWidths.begin(),
                                     content.minimumColumnWidths.end());
    const QHeaderView& header = *table.horizontalHeader();
    for (int column = 0; column < table.columnCount(); ++column) {
        int width = std::max(header.sectionSizeHint(column),
                             cellsWidth(table, content, column, advances, metrics));
        if (const auto given = minimum.find(column); given != minimum.end())
            width = std::max(width, given->second);
        table.setColumnWidth(column, width);
    }
}

// The copy key copies the whole selection: the item view itself would copy only the
// current cell.
class CopySelection : public QObject {
public:
    explicit CopySelection(QTableWidget& table) : QObject(&table), table_(table) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool copyKey =
            (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy);
        if (watched != &table_ || !copyKey)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::KeyPress)
            QGuiApplication::clipboard()->setText(copyTableText(table_));
        event->accept();
        return true;
    }

private:
    QTableWidget& table_;
};

} // namespace

void prepareResultTable(QTableWidget& table) {
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setSelectionBehavior(QAbstractItemView::SelectItems);
    table.installEventFilter(new CopySelection(table));
    auto* copy = new QAction(QObject::tr("Copy"), &table);
    QObject::connect(copy, &QAction::triggered, &table,
                     [&table] { QGuiApplication::clipboard()->setText(copyTableText(table)); });
    table.addAction(copy);
    table.setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString copyTableText(const QTableWidget& table) {
    const QModelIndexList selected = table.selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return QString();
    int top = selected.front().row(), bottom = top;
    int left = selected.front().column(), right = left;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    std::vector<QStringList> rows(static_cast<size_t>(bottom - top + 1),
                                  QStringList(QVector<QString>(right - left + 1).toList()));
    for (const QModelIndex& index : selected)
        rows[static_cast<size_t>(index.row() - top)][index.column() - left] =
            index.data().toString();
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join('\t');
    return lines.join('\n');
}

void fitTableWidth(QTableWidget& table) {
    int width = 2 * table.frameWidth();
    if (table.verticalHeader()->isVisible())
        width += table.verticalHeader()->sizeHint().width();
    for (int column = 0; column < table.columnCount(); ++column)
        width += table.columnWidth(column);
    table.setMinimumWidth(std::max(table.minimumWidth(), width));
}

namespace {

// Rows one text line high (the header's own minimum, when it asks for more), set before the
// rows are made so that no row is resized one by one; no row header where no row is named.
void fitRows(QTableWidget& table, const TableContent& content) {
    QHeaderView& rows = *table.verticalHeader();
    const int margin =
        table.style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, &table) + 1;
    rows.setDefaultSectionSize(
        std::max(rows.minimumSectionSize(),
                 QFontMetrics(table.font()).height() + 2 * margin + (table.showGrid() ? 1 : 0)));
    rows.setVisible(std::any_of(content.verticalHeader.begin(), content.verticalHeader.end(),
                                [](const QString& name) { return !name.isEmpty(); }));
}

} // namespace

void showTable(QTableWidget& table, const TableContent& content) {
    table.clear();
    table.setRowCount(0);
    table.setColumnCount(0);
    if (content.horizontalHeader.isEmpty() && content.rows.empty())
        return;
    fitRows(table, content);
    table.setColumnCount(content.horizontalHeader.size());
    table.setRowCount(static_cast<int>(content.rows.size()));
    table.setHorizontalHeaderLabels(content.horizontalHeader);
    table.setVerticalHeaderLabels(content.verticalHeader);
    for (int r = 0; r < static_cast<int>(content.rows.size()); ++r) {
        const QStringList& cells = content.rows[static_cast<size_t>(r)];
        for (int col = 0; col < cells.size(); ++col)
            table.setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    fitColumns(table, content);
}

} // namespace subpop
