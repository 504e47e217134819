#include "vPrincipal.h"

#include "ui_vPrincipal.h"

#include <QCoreApplication>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QIcon>

namespace subpop {

namespace {

// The window icon, relative to the folder of the executable.
const char* const kIconPath = "../../.designer/backup/Kestrinicon.png";

} // namespace

vPrincipal::vPrincipal(Dialogs dialogs, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::vPrincipal>()), dialogs(std::move(dialogs)) {
    ui->setupUi(this);
    setWindowIcon(QIcon(QDir(QCoreApplication::applicationDirPath()).filePath(kIconPath)));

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
    showStatus(tr("Clustering of data in reference samples"));
    copyParameterMask();
    clusterReference();
    drawDendrogram();
    drawSilhouettePlot();
    fillClusterCellTable();
    fillClusterStatsTable();
    fillReferenceCellTable();
    fillReferenceCountTable();
    refreshCounters();
    showStatus(tr("Cells classification for test samples"));
    classifyTestSamples();
    fillTestCellTable();
    fillTestCountTable();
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
    state.referenceSamples.push_back(std::move(read.sample));
    state.referenceCount = static_cast<int>(state.referenceSamples.size());
    state.pool = rebuildPool(state.referenceSamples);
    clusterNewPool();

    state.currentReference = state.referenceCount - 1;
    fillReferenceCellTable();
    fillReferenceCountTable();
    ui->listaR->addItem(fileName);
    ui->listaR->setCurrentIndex(ui->listaR->count() - 1);
    refreshCounters();

    showStatus(tr("Cells classification for test samples"));
    classifyTestSamples();
    fillTestCellTable();
    fillTestCountTable();
    showStatus(QString());
}

void vPrincipal::on_borrar_muestra_referencia() {
    const int removed = state.currentReference;
    if (state.referenceCount < 1 || removed < 0 || removed >= state.referenceCount)
        return;
    showStatus(tr("Deleting sample"));
    state.referenceSamples.erase(state.referenceSamples.begin() + removed);
    state.referenceCount = static_cast<int>(state.referenceSamples.size());
    state.pool = rebuildPool(state.referenceSamples);
    clusterNewPool();

    ui->listaR->removeItem(removed);
    state.currentReference = ui->listaR->currentIndex();
    fillReferenceCellTable();
    fillReferenceCountTable();
    refreshCounters();

    showStatus(tr("Cells classification for test samples"));
    classifyTestSamples();
    fillTestCellTable();
    fillTestCountTable();
    showStatus(QString());
}

void vPrincipal::on_discorte__valueChanged(int valor) {
    state.clustering.cutLevel = cutLevelFor(valor, topMergeLevel(state.clustering));
    drawDendrogram();
}

// After the pool changed: normalise, propose parameters, cluster and show the clusters.
void vPrincipal::clusterNewPool() {
    showStatus(tr("Parameters selection for clustering"));
    state.normalisation = normalizeReference(state.pool.pooledValues, state.normalisation);
    selectDefaultParameters();
    copyParameterMask();
    showStatus(tr("Clustering of data in reference samples"));
    clusterReference();
    drawDendrogram();
    drawSilhouettePlot();
    state.currentCluster = 0;
    fillClusterCellTable();
    fillClusterStatsTable();
}

// Runs the clustering on the checked parameters and the slider's cut, then refills the
// cluster chooser; its change notifications show the first cluster.
void vPrincipal::clusterReference() {
    state.clustering = runClustering(state.pool, state.normalisation, state.parameterMask,
                                     ui->discorte_->value(), state.clustering);
    state.currentCluster = 0;
    // Without any reference sample the chooser is emptied too, so that it offers no
    // cluster of an earlier partition.
    ui->clusterSelector->clear();
    for (int j = 0; j < state.clustering.clusterCount; ++j)
        ui->clusterSelector->addItem(tr("Cluster ") + QString::number(j));
    if (state.clustering.clusterCount >= 1)
        ui->clusterSelector->setCurrentIndex(state.currentCluster);
}

void vPrincipal::copyParameterMask() {
    const auto boxes = parameterBoxes();
    for (int k = 0; k < kParameterCount; ++k)
        state.parameterMask[k] = boxes[k]->isChecked();
}

void vPrincipal::refreshCounters() {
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
    // "Loading data" stays after an incomplete file; nothing was shown before a file that
    // could not be opened.
    if (result == ReadResult::BadCellCount)
        showStatus(QString());
}

// Shows a progress message without time-out and paints it at once: the flows run to their
// end without returning to the event loop.
void vPrincipal::showStatus(const QString& text) {
    ui->statusBar->showMessage(text);
    ui->statusBar->repaint();
}

std::array<QCheckBox*, kParameterCount> vPrincipal::parameterBoxes() const {
    return {ui->sVCL, ui->sVAP, ui->sVSL, ui->sLIN, ui->sSTR, ui->sWOB, ui->sALH, ui->sBCF};
}

} // namespace subpop
