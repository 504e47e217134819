// Parameter choice, test samples, result tables, pictures and report of the window: thin
// adapters between the widgets and the results library.
#include "vPrincipal.h"

#include "atomic_file.h"
#include "readable_plots.h"
#include "result_plots.h"
#include "result_tables.h"
#include "save_failure.h"
#include "subpopulation_report.h"
#include "table_widgets.h"
#include "ui_vPrincipal.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include <cerrno>

namespace subpop {

namespace {

const char* const kNotSavedMessage = "Results could not be saved completely";
const char* const kSavedMessage = "Results were successfully saved";
constexpr int kSilhouetteViewHeight = 175; // as the form draws it

} // namespace

void vPrincipal::on_selectDefault() {
    session.proposeParameters([this](FlowStage stage) { showStage(stage); });
}

void vPrincipal::on_aniadir_muestra_prueba() {
    for (const QString& fileName : chooseDataFiles())
        if (!addTestFile(fileName))
            return;
}

bool vPrincipal::addTestFile(const QString& fileName) {
    showStatus(tr("Loading data"));
    SampleRead read = readMotilityFile(fileName.toUtf8().toStdString(), kTestCellLimit,
                                       &session.state().normalisation.columnMax);
    if (read.result != ReadResult::Ok) {
        dialogs.message(QString::fromStdString(readResultMessage(read.result)));
        showStatus(QString()); // the data is no longer loading
        return false;
    }
    session.addTest(std::move(read.sample), [this, &fileName](FlowStage stage) {
        if (stage == FlowStage::TestSampleAdded) {
            ui->lista->addItem(fileName);
            ui->lista->setCurrentIndex(ui->lista->count() - 1);
        }
        showStage(stage);
    });
    showStatus(QString());
    return true;
}

// The classification message stays after a removal.
void vPrincipal::on_borrar_muestra_prueba() {
    const int removed = session.tests().currentTest;
    session.removeTest(removed, [this, removed](FlowStage stage) {
        if (stage == FlowStage::TestSampleRemoved) {
            ui->lista->removeItem(removed);
            session.showTest(ui->lista->currentIndex());
        }
        showStage(stage);
    });
}

void vPrincipal::on_guardar_resultados() {
    const AnalyserState& state = session.state();
    if (state.clustering.clusterCount < 2 || state.referenceCount < 1)
        return;
    const QString fileName = dialogs.saveFileName(this, tr("Save subpopulations analysis file"),
                                                  ".", tr("XLS files (*.xls)"));
    if (fileName.isEmpty())
        return;
    using kestrin::common::FileWriteResult;
    const std::string path = reportPath(fileName.toUtf8().toStdString());
    const QString shownPath = QString::fromStdString(path);
    const auto failed = [&](int errorNumber) {
        dialogs.message(tr("%1:\n%2: %3")
                            .arg(tr(kNotSavedMessage), shownPath,
                                 QString::fromStdString(saveFailureReason(path, errorNumber))));
    };
    kestrin::common::ReplacingFileWriter writer;
    errno = 0;
    if (writer.open(path) != FileWriteResult::Ok) {
        failed(errno);
        return;
    }
    showStatus(tr("Saving results"));
    errno = 0;
    if (writer.commit(subpopulationReport(state, session.tests())) != FileWriteResult::Ok) {
        failed(errno);
        showStatus(QString());
        return;
    }
    // The box keeps its text; the status bar names the file, while the box shows and after.
    showStatus(tr("Results saved to %1").arg(shownPath));
    dialogs.message(tr(kSavedMessage));
}

void vPrincipal::on_lista_currentIndexChanged(int valor) {
    session.showTest(valor);
    fillTestCellTable();
    fillTestCountTable();
}

void vPrincipal::on_listaR_currentIndexChanged(int valor) {
    session.showReference(valor);
    fillReferenceCellTable();
    fillReferenceCountTable();
}

void vPrincipal::on_clusterSelector_currentIndexChanged(int valor) {
    session.showCluster(valor);
    ui->conteoCluster->setText(clusterCountText(session.state(), valor));
    fillClusterCellTable();
    fillClusterStatsTable();
}

void vPrincipal::fillClusterCellTable() {
    showTable(*ui->tablaDatosCluster, clusterCellTable(session.state()));
}

void vPrincipal::fillClusterStatsTable() {
    showTable(*ui->tablaEstadisticasCluster, clusterStatsTable(session.state()));
}

void vPrincipal::fillReferenceCellTable() {
    showTable(*ui->tablaMuestraR, referenceCellTable(session.state()));
}

void vPrincipal::fillReferenceCountTable() {
    showTable(*ui->tablaEstadisticasR, referenceCountTable(session.state()));
    fitTableWidth(*ui->tablaEstadisticasR);
}

void vPrincipal::fillTestCellTable() {
    showTable(*ui->tablaMuestraT, testCellTable(session.state(), session.tests()));
}

void vPrincipal::fillTestCountTable() {
    showTable(*ui->tablaEstadisticasT, testCountTable(session.state(), session.tests()));
    fitTableWidth(*ui->tablaEstadisticasT);
}

int vPrincipal::dendrogramRowWidth() const {
    const QGraphicsView& view = *ui->escena2;
    return view.maximumViewportSize().width() -
           style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
}

// The readable drawing in rows as wide as the view (room left for its vertical scroll bar),
// or on request the classic one-row strip. A new picture of another size is shown from its
// top left; one of the same size (the cut moved) keeps the place the user scrolled to.
void vPrincipal::drawDendrogram() {
    shownRowWidth = dendrogramRowWidth();
    dendrogramPicture = ui->readablePlots->isChecked()
                            ? readableDendrogramPicture(session.state(), font(), 1, shownRowWidth)
                            : dendrogramImage(session.state());
    const QSize before = dendrogramItem->pixmap().size();
    dendrogramItem->setPixmap(QPixmap::fromImage(dendrogramPicture));
    dendrogramScene->setSceneRect(dendrogramItem->boundingRect());
    if (dendrogramPicture.size() != before) {
        ui->escena2->horizontalScrollBar()->setValue(ui->escena2->horizontalScrollBar()->minimum());
        ui->escena2->verticalScrollBar()->setValue(ui->escena2->verticalScrollBar()->minimum());
    }
}

bool vPrincipal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->escena2 && event->type() == QEvent::Resize &&
        ui->readablePlots->isChecked() && !dendrogramPicture.isNull() &&
        dendrogramRowWidth() != shownRowWidth)
        drawDendrogram();
    return QMainWindow::eventFilter(watched, event);
}

// The readable drawing in the window's font, or on request the classic one.
void vPrincipal::drawSilhouettePlot() {
    silhouettePicture = ui->readablePlots->isChecked()
                            ? readableSilhouettePlot(session.state(), font())
                            : silhouettePlotImage(session.state());
    silhouetteItem->setPixmap(QPixmap::fromImage(silhouettePicture));
    // Tall enough for the whole plot, and for a scroll bar below it when the window is
    // narrower than the plot; never lower than the form draws it. The rest of a tall window
    // goes to the dendrogram's rows.
    const int needed = silhouettePicture.height() + 2 * ui->escena3->frameWidth() +
                       style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->escena3);
    ui->escena3->setFixedHeight(std::max(kSilhouetteViewHeight, needed));
}

} // namespace subpop
