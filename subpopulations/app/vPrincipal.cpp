#include "vPrincipal.h"

#include "data_location.h"
#include "ui_vPrincipal.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QIcon>

#include <algorithm>

namespace subpop {

namespace {

// The window icon, shipped beside the programs or in the installed data folder.
const char* const kIconFile = "Kestrinicon.png";

} // namespace

vPrincipal::vPrincipal(Dialogs dialogs, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::vPrincipal>()), dialogs(std::move(dialogs)) {
    ui->setupUi(this);
    fitParameterRows();
    setWindowIcon(QIcon(shipped::locate(QCoreApplication::applicationDirPath(), kIconFile)));

    dendrogramScene = new QGraphicsScene(this);
    silhouetteScene = new QGraphicsScene(this);
    ui->escena2->setScene(dendrogramScene);
    ui->escena3->setScene(silhouetteScene);
    dendrogramItem = dendrogramScene->addPixmap(QPixmap());
    silhouetteItem = silhouetteScene->addPixmap(QPixmap());

    connect(ui->todo, &QPushButton::clicked, this, &vPrincipal::on_selectAll);
    connect(ui->nada, &QPushButton::clicked, this, &vPrincipal::on_selectNone);
    connect(ui->automatico, &QPushButton::clicked, this, &vPrincipal::on_selectDefault);
    connect(ui->aplicar, &QPushButton::clicked, this, &vPrincipal::on_aplicar_ajustes);
    connect(ui->cargar, &QPushButton::clicked, this, &vPrincipal::on_aniadir_muestra_referencia);
    connect(ui->aniadir, &QPushButton::clicked, this, &vPrincipal::on_aniadir_muestra_prueba);
    connect(ui->removeR, &QPushButton::clicked, this, &vPrincipal::on_borrar_muestra_referencia);
    connect(ui->remover, &QPushButton::clicked, this, &vPrincipal::on_borrar_muestra_prueba);
    connect(ui->guardar, &QPushButton::clicked, this, &vPrincipal::on_guardar_resultados);
}

vPrincipal::~vPrincipal() = default;

void vPrincipal::on_selectAll() {
    for (QCheckBox* box : parameterBoxes())
        box->setChecked(true);
}

void vPrincipal::on_selectNone() {
    for (QCheckBox* box : parameterBoxes())
        box->setChecked(false);
}

void vPrincipal::on_aplicar_ajustes() {
    session.applyClustering(checkedParameters(), ui->discorte_->value(), [this](FlowStage stage) {
        if (stage == FlowStage::ClassifyingTests) {
            fillClusterCellTable();
            fillClusterStatsTable();
            fillReferenceCellTable();
            fillReferenceCountTable();
            refreshCounters();
        }
        showStage(stage);
    });
    showStatus(QString());
}

void vPrincipal::on_aniadir_muestra_referencia() {
    const QString fileName =
        dialogs.openFileName(this, tr("Open motility data file"), ".", tr("DAT files (*.dat)"));
    if (fileName.isEmpty())
        return;
    SampleRead read = readMotilityFile(fileName.toUtf8().toStdString(), kReferenceCellLimit,
                                       nullptr, [this] { showStatus(tr("Loading data")); });
    if (read.result != ReadResult::Ok) {
        reportReferenceReadFailure(read.result);
        return;
    }
    session.addReference(std::move(read.sample), checkedParameters(), ui->discorte_->value(),
                         [this, &fileName](FlowStage stage) {
                             if (stage == FlowStage::ClassifyingTests) {
                                 fillClusterCellTable();
                                 fillClusterStatsTable();
                                 fillReferenceCellTable();
                                 fillReferenceCountTable();
                                 ui->listaR->addItem(fileName);
                                 ui->listaR->setCurrentIndex(ui->listaR->count() - 1);
                                 refreshCounters();
                             }
                             showStage(stage);
                         });
    showStatus(QString());
}

void vPrincipal::on_borrar_muestra_referencia() {
    const int removed = session.state().currentReference;
    const bool done = session.removeReference(
        removed, checkedParameters(), ui->discorte_->value(), [this, removed](FlowStage stage) {
            if (stage == FlowStage::ClassifyingTests) {
                fillClusterCellTable();
                fillClusterStatsTable();
                ui->listaR->removeItem(removed);
                session.showReference(ui->listaR->currentIndex());
                fillReferenceCellTable();
                fillReferenceCountTable();
                refreshCounters();
            }
            showStage(stage);
        });
    if (done)
        showStatus(QString());
}

void vPrincipal::on_discorte__valueChanged(int valor) {
    session.moveCut(valor);
    drawDendrogram();
}

// What every flow shows at its stages; the texts stay until the next one.
void vPrincipal::showStage(FlowStage stage) {
    switch (stage) {
    case FlowStage::DeletingSample:
        showStatus(tr("Deleting sample"));
        break;
    case FlowStage::SelectingParameters:
    case FlowStage::ProposingParameters:
        showStatus(tr("Parameters selection for clustering"));
        break;
    case FlowStage::ParametersProposed:
        if (const auto& choice = session.proposedParameters())
            checkParameters(*choice);
        showStatus(QString());
        break;
    case FlowStage::Clustering:
        showStatus(tr("Clustering of data in reference samples"));
        break;
    case FlowStage::Clustered:
        refillClusterSelector();
        drawDendrogram();
        drawSilhouettePlot();
        break;
    case FlowStage::ClassifyingTests:
        showStatus(tr("Cells classification for test samples"));
        break;
    case FlowStage::TestSampleAdded:
    case FlowStage::TestSampleRemoved:
        break;
    case FlowStage::Finished:
        fillTestCellTable();
        fillTestCountTable();
        break;
    }
}

// One entry per cluster of the new partition; its change notifications show the first
// cluster. Without any reference sample the chooser is emptied too, so that it offers no
// cluster of an earlier partition.
void vPrincipal::refillClusterSelector() {
    ui->clusterSelector->clear();
    const int clusterCount = session.state().clustering.clusterCount;
    for (int j = 0; j < clusterCount; ++j)
        ui->clusterSelector->addItem(tr("Cluster ") + QString::number(j));
    if (clusterCount >= 1)
        ui->clusterSelector->setCurrentIndex(session.state().currentCluster);
}

ParameterMask vPrincipal::checkedParameters() const {
    ParameterMask mask{};
    const auto boxes = parameterBoxes();
    for (int k = 0; k < kParameterCount; ++k)
        mask[static_cast<size_t>(k)] = boxes[static_cast<size_t>(k)]->isChecked();
    return mask;
}

void vPrincipal::checkParameters(const ParameterMask& mask) {
    const auto boxes = parameterBoxes();
    for (int k = 0; k < kParameterCount; ++k)
        boxes[static_cast<size_t>(k)]->setChecked(mask[static_cast<size_t>(k)]);
}

void vPrincipal::refreshCounters() {
    const AnalyserState& state = session.state();
    ui->numeroMuestras->setText(QString::number(state.referenceCount));
    ui->numeroCelulas->setText(QString::number(state.pool.totalCells));
    const ClusteringResult& clustering = state.clustering;
    const bool validCluster =
        state.currentCluster >= 0 && state.currentCluster < clustering.clusterCount &&
        state.currentCluster < static_cast<int>(clustering.clusterSize.size());
    if (state.pool.totalCells < 2 || !validCluster)
        ui->conteoCluster->setText("-");
    else
        ui->conteoCluster->setText(QString::number(clustering.clusterSize[state.currentCluster]));
}

void vPrincipal::reportReferenceReadFailure(ReadResult result) {
    dialogs.message(QString::fromStdString(readResultMessage(result)));
    // "Loading data" is cleared once the read has failed; nothing was shown before a file
    // that could not be opened.
    if (result != ReadResult::CannotOpen)
        showStatus(QString());
}

// Shows a progress message without time-out and paints it at once: the flows run to their
// end without returning to the event loop.
void vPrincipal::showStatus(const QString& text) {
    ui->statusBar->showMessage(text);
    ui->statusBar->repaint();
}

// The rows of the parameter group, each long name above its check box, restacked so that
// every caption shows whole in the window's font: a name wider than its row wraps, and
// each widget is as tall as its text needs, never lower than drawn in the form. What
// stands below the group moves down by what the group grew.
void vPrincipal::fitParameterRows() {
    const std::array<QLabel*, kParameterCount> labels = {ui->label,   ui->label_2, ui->label_3,
                                                         ui->label_4, ui->label_5, ui->label_6,
                                                         ui->label_7, ui->label_8};
    const auto boxes = parameterBoxes();
    const int labelToBox = boxes[0]->y() - labels[0]->geometry().bottom() - 1;
    const int boxToLabel = labels[1]->y() - boxes[0]->geometry().bottom() - 1;
    const int bottomMargin = ui->grupoParametros->height() - boxes.back()->geometry().bottom() - 1;
    int y = labels[0]->y();
    for (int k = 0; k < kParameterCount; ++k) {
        QLabel& label = *labels[static_cast<size_t>(k)];
        if (label.sizeHint().width() > label.width())
            label.setWordWrap(true);
        const int textHeight =
            label.wordWrap() ? label.heightForWidth(label.width()) : label.sizeHint().height();
        label.setGeometry(label.x(), y, label.width(), std::max(label.height(), textHeight));
        y += label.height() + labelToBox;
        QCheckBox& box = *boxes[static_cast<size_t>(k)];
        box.setGeometry(box.x(), y, box.width(), std::max(box.height(), box.sizeHint().height()));
        y += box.height() + boxToLabel;
    }
    const int height = y - boxToLabel + bottomMargin;
    const int grown = height - ui->grupoParametros->height();
    ui->grupoParametros->resize(ui->grupoParametros->width(), height);
    for (QWidget* below : {static_cast<QWidget*>(ui->seleccionar),
                           static_cast<QWidget*>(ui->aplicar), static_cast<QWidget*>(ui->guardar)})
        below->move(below->x(), below->y() + grown);
}

std::array<QCheckBox*, kParameterCount> vPrincipal::parameterBoxes() const {
    return {ui->sVCL, ui->sVAP, ui->sVSL, ui->sLIN, ui->sSTR, ui->sWOB, ui->sALH, ui->sBCF};
}

} // namespace subpop
