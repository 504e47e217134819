// Showing the analyser's largest table: the cells of a reference sample of 60000 cells with
// all eight parameters (11 columns), filled and each column sized to its widest text.
#include "table_widgets.h"

#include <QApplication>
#include <QTableWidget>
#include <benchmark/benchmark.h>

#include <random>

namespace {

subpop::TableContent referenceCells(int cells) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> value(0.0, 250.0);
    subpop::TableContent content;
    content.horizontalHeader = QStringList{"Sample", "Cell", "Cluster", "VCL", "VAP", "VSL",
                                           "LIN",    "STR",  "WOB",     "ALH", "BCF"};
    for (int r = 0; r < cells; ++r) {
        QStringList row{"1", QString::number(r + 1), QString::number(r % 5)};
        for (int j = 0; j < 8; ++j)
            row << subpop::generalNumber(static_cast<float>(value(generator)));
        content.rows.push_back(row);
        content.verticalHeader << "";
    }
    return content;
}

void ShowReferenceCellTable(benchmark::State& state) {
    const subpop::TableContent content = referenceCells(static_cast<int>(state.range(0)));
    QTableWidget table;
    for (auto _ : state)
        subpop::showTable(table, content);
}
BENCHMARK(ShowReferenceCellTable)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
