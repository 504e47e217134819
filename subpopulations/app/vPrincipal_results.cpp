// Parameter choice, test samples, result tables, pictures and report of the window: thin
// adapters between the widgets and the results library.
#include "vPrincipal.h"

#include "parameter_selection.h"
#include "report_file.h"
#include "result_plots.h"
#include "result_tables.h"
#include "subpopulation_report.h"
#include "table_widgets.h"
#include "ui_vPrincipal.h"

#include <QGraphicsPixmapItem>

namespace subpop {

namespace {

const char* const kCannotOpenMessage = "Selected file cannot be read";
const char* const kNotSavedMessage = "Results could not be saved completely";
const char* const kSavedMessage = "Results were successfully saved";

} // namespace

void vPrincipal::on_selectDefault() {
    selectDefaultParameters();
}

void vPrincipal::selectDefaultParameters() {
    if (state.pool.totalCells <= 1)
        return;
    showStatus(tr("Parameters selection for clustering"));
    const std::optional<ParameterMask> choice =
        subpop::selectDefaultParameters(state.normalisation.clusterObjects, state.pool.totalCells);
    if (choice) {
        const auto boxes = parameterBoxes();
        for (int k = 0; k < kParameterCount; ++k)
            boxes[static_cast<size_t>(k)]->setChecked((*choice)[static_cast<size_t>(k)]);
    }
    showStatus(QString());
}

void vPrincipal::on_aniadir_muestra_prueba() {
    const QString fileName =
        dialogs.openFileName(this, tr("Open motility data file"), ".", tr("DAT files (*.dat)"));
    if (fileName.isEmpty())
        return;
    showStatus(tr("Loading data"));
    SampleRead read = readMotilityFile(fileName.toUtf8().toStdString(), kTestCellLimit,
                                       &state.normalisation.columnMax);
    if (read.result != ReadResult::Ok) {
        dialogs.message(QString::fromStdString(readResultMessage(read.result)));
        // A refused cell count keeps "Loading data"; the other failures clear it.
        if (read.result != ReadResult::BadCellCount)
            showStatus(QString());
        return;
    }
    showStatus(tr("Cells classification for test samples"));
    addTestSample(tests, std::move(read.sample), state);
    ui->lista->addItem(fileName);
    ui->lista->setCurrentIndex(ui->lista->count() - 1);
    classifyTestSamples();
    fillTestCellTable();
    fillTestCountTable();
    showStatus(QString());
}

void vPrincipal::on_borrar_muestra_prueba() {
    const int removed = tests.currentTest;
    if (tests.testCount < 1 || removed < 0 || removed >= tests.testCount)
        return;
    showStatus(tr("Deleting sample"));
    removeCurrentTestSample(tests, -1);
    ui->lista->removeItem(removed);
    tests.currentTest = ui->lista->currentIndex();
    showStatus(tr("Cells classification for test samples"));
    classifyTestSamples();
    fillTestCellTable();
    fillTestCountTable();
}

void vPrincipal::on_guardar_resultados() {
    if (state.clustering.clusterCount < 2 || state.referenceCount < 1)
        return;
    const QString fileName = dialogs.saveFileName(this, tr("Save subpopulations analysis file"),
                                                  ".", tr("XLS files (*.xls)"));
    if (fileName.isEmpty())
        return;
    ReplacingFileWriter writer;
    if (writer.open(fileName.toUtf8().toStdString()) != FileWriteResult::Ok) {
        dialogs.message(tr(kCannotOpenMessage));
        return;
    }
    showStatus(tr("Saving results"));
    if (writer.commit(subpopulationReport(state, tests)) != FileWriteResult::Ok) {
        dialogs.message(tr(kNotSavedMessage));
        showStatus(QString());
        return;
    }
    dialogs.message(tr(kSavedMessage));
    showStatus(QString());
}

void vPrincipal::on_lista_currentIndexChanged(int valor) {
    tests.currentTest = valor;
    fillTestCellTable();
    fillTestCountTable();
}

void vPrincipal::on_listaR_currentIndexChanged(int valor) {
    state.currentReference = valor;
    fillReferenceCellTable();
    fillReferenceCountTable();
}

void vPrincipal::on_clusterSelector_currentIndexChanged(int valor) {
    state.currentCluster = valor;
    ui->conteoCluster->setText(clusterCountText(state, valor));
    fillClusterCellTable();
    fillClusterStatsTable();
}

void vPrincipal::classifyTestSamples() {
    subpop::classifyTestSamples(tests, state);
}

void vPrincipal::fillClusterCellTable() {
    showTable(*ui->tablaDatosCluster, clusterCellTable(state));
}

void vPrincipal::fillClusterStatsTable() {
    showTable(*ui->tablaEstadisticasCluster, clusterStatsTable(state));
}

void vPrincipal::fillReferenceCellTable() {
    showTable(*ui->tablaMuestraR, referenceCellTable(state));
}

void vPrincipal::fillReferenceCountTable() {
    showTable(*ui->tablaEstadisticasR, referenceCountTable(state));
}

void vPrincipal::fillTestCellTable() {
    showTable(*ui->tablaMuestraT, testCellTable(state, tests));
}

void vPrincipal::fillTestCountTable() {
    showTable(*ui->tablaEstadisticasT, testCountTable(state, tests));
}

void vPrincipal::drawDendrogram() {
    dendrogramPicture = dendrogramImage(state);
    dendrogramItem->setPixmap(QPixmap::fromImage(dendrogramPicture));
}

void vPrincipal::drawSilhouettePlot() {
    silhouettePicture = silhouettePlotImage(state);
    silhouetteItem->setPixmap(QPixmap::fromImage(silhouettePicture));
}

} // namespace subpop
