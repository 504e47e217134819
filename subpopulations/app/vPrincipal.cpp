/*
 * Connects the controls of the main window to the analysis session and shows what the session
 * holds. A button handler gathers the checked parameters and the slider's cut and starts a session
 * flow, which reports its stages through a callback while it runs. showStage() does what the flows
 * have in common, and the handlers' own callbacks refill the reference tables once the clustering
 * is there. The order of parameterBoxes() ties the check boxes to the positions in a
 * ParameterMask. Dialogs are reached through the replaceable functions given to the constructor.
 */
#include "vPrincipal.h"

#include "data_location.h"
#include "table_widgets.h"
#include "ui_vPrincipal.h"
#include "window_size.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QIcon>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace subpop {

namespace {

// The window icon, shipped beside the programs or in the installed data folder.
const char* const kIconFile = "Kestrinicon.png";
const char* const kNoParameterMessage =
    "Select at least one parameter to cluster on before applying the changes";

} // namespace

// Builds the window in an order that matters: setupUi() creates the widgets that everything after
// it uses, and the tool tips are set before the opening size is measured from the finished
// controls.
vPrincipal::vPrincipal(Dialogs dialogs, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::vPrincipal>()), dialogs(std::move(dialogs)) {
    ui->setupUi(this);
    setWindowIcon(QIcon(shipped::locate(QCoreApplication::applicationDirPath(), kIconFile)));

    dendrogramScene = new QGraphicsScene(this);
    silhouetteScene = new QGraphicsScene(this);
    ui->escena2->setScene(dendrogramScene);
    ui->escena3->setScene(silhouetteScene);
    // The pixmap items start empty. They belong to their scenes, and the scenes belong to the
    // window, so none of them is deleted by hand.
    dendrogramItem = dendrogramScene->addPixmap(QPixmap());
    ui->escena2->installEventFilter(this); // its rows follow the view's width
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

    connect(ui->readablePlots, &QCheckBox::toggled, this, [this] {
        if (silhouettePicture.isNull()) // nothing drawn before the first clustering
            return;
        drawDendrogram();
        drawSilhouettePlot();
    });

    for (QTableWidget* table :
         {ui->tablaMuestraR, ui->tablaEstadisticasR, ui->tablaEstadisticasCluster,
          ui->tablaDatosCluster, ui->tablaMuestraT, ui->tablaEstadisticasT})
        prepareResultTable(*table);
    setToolTips();

    // The window opens at its designed size, or larger where its texts need more, within the
    // screen; it can be resized freely from there, the controls scrolling when the window is
    // lower than they are.
    const QSize controls = ui->controls->minimumSizeHint();
    // The width leaves room for a vertical scroll bar, so that the controls are not cut off at the
    // side when it appears.
    ui->scrollControls->setFixedWidth(controls.width() +
                                      style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The wrapped parameter names make the list taller at its width than its minimum says.
    const int tall = ui->controls->hasHeightForWidth()
                         ? ui->controls->heightForWidth(controls.width())
                         : controls.height();
    // This minimum height is only there for measuring: it makes the next minimumSizeHint() count
    // the controls at full height. It is set back to 0 right after, as otherwise the user could
    // not make the window lower than the controls.
    ui->scrollControls->setMinimumHeight(std::max(controls.height(), tall));
    // expandedTo() takes the larger value in each direction: a designed size of 1000 x 600 and a
    // hint of 900 x 700 give 1000 x 700.
    const QSize opening = size().expandedTo(minimumSizeHint());
    ui->scrollControls->setMinimumHeight(0);
    // Before the window is shown Qt passes no size change up to the layouts' caches: the
    // smaller minimum is handed up by hand.
    ui->scrollControls->updateGeometry();
    // findChildren() also goes into nested widgets, so the layouts at every level drop their
    // cached sizes. The minimumSizeHint() passed to openingWindowSize() below then no longer
    // contains the temporary height.
    for (QLayout* each : findChildren<QLayout*>())
        each->invalidate();
    ui->ventana->updateGeometry();
    layout()->invalidate();
    // The window may have no screen, in which case an invalid QSize is passed on. Otherwise the
    // space for the window frame is taken off the available area, since resize() sets the size
    // without the frame.
    const QScreen* shownOn = screen();
    resize(kestrin::common::openingWindowSize(
        opening, minimumSizeHint(),
        shownOn ? shownOn->availableGeometry().size() - kestrin::common::kWindowFrame : QSize()));
}

// Defined here because deleting the unique_ptr needs the complete Ui::vPrincipal, which
// ui_vPrincipal.h provides.
vPrincipal::~vPrincipal() = default;

// Changes the boxes alone; the session learns of them through checkedParameters() when a flow is
// next started.
void vPrincipal::on_selectAll() {
    for (QCheckBox* box : parameterBoxes())
        box->setChecked(true);
}

void vPrincipal::on_selectNone() {
    for (QCheckBox* box : parameterBoxes())
        box->setChecked(false);
}

// Clusters the present reference samples again with the checked parameters and the slider's cut.
// An empty choice is refused before the session is touched, so the partition shown stays as it
// was.
void vPrincipal::on_aplicar_ajustes() {
    const ParameterMask checked = checkedParameters();
    if (std::none_of(checked.begin(), checked.end(), [](bool on) { return on; })) {
        dialogs.message(tr(kNoParameterMessage));
        return;
    }
    session.applyClustering(checked, ui->discorte_->value(), [this](FlowStage stage) {
        // By this stage the new partition is complete, so the reference side can be shown before
        // the test cells are classified. The tables are filled first and the status text for the
        // classification follows in showStage().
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

// Returns an empty list when the user cancels, so that callers looping over it do nothing. Without
// a chooser for several files, the single name is wrapped in a list, and an empty name must not
// become an entry.
QStringList vPrincipal::chooseDataFiles() {
    const QString caption = tr("Open motility data file"), filter = tr("DAT files (*.dat)");
    if (dialogs.openFileNames)
        return dialogs.openFileNames(this, caption, ".", filter);
    const QString one = dialogs.openFileName(this, caption, ".", filter);
    return one.isEmpty() ? QStringList() : QStringList{one};
}

// Each chosen file is added in turn, as if chosen alone; the first refused one ends the run.
void vPrincipal::on_aniadir_muestra_referencia() {
    for (const QString& fileName : chooseDataFiles())
        if (!addReferenceFile(fileName))
            return;
}

// Takes the same path as a file picked in the window. The result can be dropped because
// addReferenceFile() has already shown the user any failure.
void vPrincipal::addReferenceFromTracker(const QString& fileName) {
    addReferenceFile(fileName);
}

// Reads one file and, if that succeeds, adds it to the pool and clusters again. A refused file
// returns before addReference(), leaving the session, the tables and the chooser unchanged; false
// tells a caller with several files to stop.
bool vPrincipal::addReferenceFile(const QString& fileName) {
    SampleRead read = readMotilityFile(fileName.toUtf8().toStdString(), kReferenceCellLimit,
                                       nullptr, [this] { showStatus(tr("Loading data")); });
    if (read.result != ReadResult::Ok) {
        reportReferenceReadFailure(read.result);
        return false;
    }
    // The sample is moved into the session, so read.sample must not be used afterwards. The
    // callback holds fileName by reference, which relies on its being called before this method
    // returns.
    session.addReference(std::move(read.sample), checkedParameters(), ui->discorte_->value(),
                         [this, &fileName](FlowStage stage) {
                             if (stage == FlowStage::ClassifyingTests) {
                                 fillClusterCellTable();
                                 fillClusterStatsTable();
                                 fillReferenceCellTable();
                                 fillReferenceCountTable();
                                 ui->listaR->addItem(fileName);
                                 // The new entry is the last one, so its index is the count less
                                 // one: with three samples listed, the added fourth gets index 3.
                                 ui->listaR->setCurrentIndex(ui->listaR->count() - 1);
                                 refreshCounters();
                             }
                             showStage(stage);
                         });
    showStatus(QString());
    return true;
}

// Removes the sample shown, then restores the user's parameters if the flow replaced them. The
// index is kept in a local variable because the session's current reference changes while the flow
// runs.
void vPrincipal::on_borrar_muestra_referencia() {
    const int removed = session.state().currentReference;
    // The flow proposes its default choice for the smaller pool; the user's own choice of
    // parameters is kept and clustered on instead.
    const ParameterMask chosen = checkedParameters();
    const bool done = session.removeReference(
        removed, checkedParameters(), ui->discorte_->value(), [this, removed](FlowStage stage) {
            if (stage == FlowStage::ClassifyingTests) {
                fillClusterCellTable();
                fillClusterStatsTable();
                // The entry goes first, because the chooser then settles on a new current index,
                // and showReference() passes that to the session before the tables are filled from
                // it. Removing index 2 of three samples leaves index 1; removing the only sample
                // leaves -1.
                ui->listaR->removeItem(removed);
                session.showReference(ui->listaR->currentIndex());
                fillReferenceCellTable();
                fillReferenceCountTable();
                refreshCounters();
            }
            showStage(stage);
        });
    // A removal that was not carried out leaves the boxes and the partition alone.
    if (!done)
        return;
    showStatus(QString());
    const bool anyChosen = std::any_of(chosen.begin(), chosen.end(), [](bool on) { return on; });
    // With no box checked before, applying would only bring up the message asking for a parameter,
    // and with no sample left there is nothing to cluster. When the session already used the
    // chosen mask, a second clustering is spared.
    if (anyChosen && session.state().referenceCount > 0 &&
        session.state().parameterMask != chosen) {
        checkParameters(chosen);
        on_aplicar_ajustes();
    }
}

// Moves the cut line only: the session keeps its partition, and showPendingCut() tells the user
// when the tables no longer match the slider.
void vPrincipal::on_discorte__valueChanged(int valor) {
    session.moveCut(valor);
    drawDendrogram();
    showPendingCut();
}

// The tables, counts and the silhouette mark show the partition of the last clustering: when
// the slider's cut would give another number of clusters, the page says that Apply shows it.
void vPrincipal::showPendingCut() {
    const AnalyserState& state = session.state();
    const int shown = state.clustering.clusterCount;
    if (shown < 1) {
        ui->cutPending->clear();
        return;
    }
    // Built on the first slider move after a clustering and kept for the following ones. It
    // depends on the pool, the normalisation and the mask, so the Clustered stage has to discard
    // it. With 4 clusters shown and 6 at the slider, the text names 6 first and then 4.
    if (!cutCounts)
        cutCounts.emplace(state.pool, state.normalisation, state.parameterMask);
    const int atSlider = cutCounts->at(ui->discorte_->value());
    if (atSlider == shown)
        ui->cutPending->clear();
    else
        ui->cutPending->setText(tr("This cut gives %1 clusters; the tables and the silhouette "
                                   "plot show %2 until \"Apply changes\" is pressed.")
                                    .arg(atSlider)
                                    .arg(shown));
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
        // The proposal is optional; without one the boxes keep the user's choice.
        if (const auto& choice = session.proposedParameters())
            checkParameters(*choice);
        showStatus(QString());
        break;
    case FlowStage::Clustering:
        showStatus(tr("Clustering of data in reference samples"));
        break;
    case FlowStage::Clustered:
        // The counts and the note belong to the previous partition and go before anything is drawn
        // from the new one. The next slider move builds the counts again.
        cutCounts.reset();
        ui->cutPending->clear();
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
        // The test tables wait for the last stage, when the test cells have been classified
        // against the new partition.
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
    // Entries are numbered from 0 like the clusters themselves, so three clusters give Cluster 0
    // to Cluster 2 and an entry's index is its cluster number.
    for (int j = 0; j < clusterCount; ++j)
        ui->clusterSelector->addItem(tr("Cluster ") + QString::number(j));
    if (clusterCount >= 1)
        ui->clusterSelector->setCurrentIndex(session.state().currentCluster);
}

// Position k of the mask is the state of box k in parameterBoxes(); checkParameters() is the
// reverse and must use the same order.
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
    // The current cluster is checked against both the count and the size list, because it is used
    // below as an index into clusterSize. A negative value, a cluster beyond the partition or a
    // pool of fewer than two cells shows a dash instead.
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

// What each control means, for a user new to the analysis.
void vPrincipal::setToolTips() {
    // Labels, tips and parameterBoxes() are matched by position alone, so a change of order in one
    // has to be made in all three. Position 3, for example, joins label_4, the tip about VSL / VCL
    // and the box sLIN.
    const std::array<QLabel*, kParameterCount> labels = {ui->label,   ui->label_2, ui->label_3,
                                                         ui->label_4, ui->label_5, ui->label_6,
                                                         ui->label_7, ui->label_8};
    const std::array<const char*, kParameterCount> tips = {
        "Mean speed along the path the head actually followed",
        "Speed along the smoothed, average path of the head",
        "Speed along the straight line from the first to the last position",
        "VSL / VCL: how straight the actual path is (100 % is a straight line)",
        "VSL / VAP: how straight the average path is",
        "VAP / VCL: how much the actual path oscillates about the average one",
        "How far the head swings to either side of the average path",
        "How often per second the head crosses the average path",
    };
    const auto boxes = parameterBoxes();
    for (size_t k = 0; k < tips.size(); ++k) {
        labels[k]->setToolTip(tr(tips[k]));
        boxes[k]->setToolTip(tr(tips[k]));
    }
    ui->automatico->setToolTip(tr("Check the pair of parameters proposed for these samples"));
    ui->aplicar->setToolTip(
        tr("Cluster the reference samples again on the checked parameters, cut where the "
           "slider of the Dendrogram page stands"));
    ui->discorte_->setToolTip(tr("Where the dendrogram is cut: lower gives more clusters"));
    ui->todo->setToolTip(tr("Check all eight parameters"));
    ui->nada->setToolTip(tr("Uncheck every parameter"));
    ui->guardar->setToolTip(tr("Save the report of the reference and test samples (.xls); "
                               "needs a partition of at least two clusters"));
    ui->cargar->setToolTip(tr("Add motility data files (.dat) as reference samples, one or "
                              "several at once: their cells are pooled and clustered again"));
    ui->listaR->setToolTip(tr("The reference sample whose cells and cluster counts are shown"));
    ui->removeR->setToolTip(tr("Remove the reference sample shown and cluster the others again"));
    ui->clusterSelector->setToolTip(tr("The cluster whose statistics and cells are shown"));
    ui->aniadir->setToolTip(tr("Add motility data files (.dat) as test samples: each cell goes "
                               "to the cluster of the nearest reference cell"));
    ui->lista->setToolTip(tr("The test sample whose cells and cluster counts are shown"));
    ui->remover->setToolTip(tr("Remove the test sample shown"));
    ui->escena2->setToolTip(
        tr("How the reference cells join, from single cells at the bottom to one cluster at the "
           "top; the light red line is the cut"));
    ui->escena3->setToolTip(tr("The mean silhouette of every number of clusters (higher is a "
                               "clearer partition); the red mark is the partition shown"));
    for (QTableWidget* table :
         {ui->tablaMuestraR, ui->tablaEstadisticasR, ui->tablaEstadisticasCluster,
          ui->tablaDatosCluster, ui->tablaMuestraT, ui->tablaEstadisticasT})
        table->setToolTip(tr("Select cells and press Ctrl+C (or right-click, Copy) to copy them "
                             "as tab-separated text"));
}

// This order gives each position of a ParameterMask its meaning, here and in the session that
// receives the mask. Swapping two boxes would cluster on other parameters than those the user
// checked, with no error to show it.
std::array<QCheckBox*, kParameterCount> vPrincipal::parameterBoxes() const {
    return {ui->sVCL, ui->sVAP, ui->sVSL, ui->sLIN, ui->sSTR, ui->sWOB, ui->sALH, ui->sBCF};
}

} // namespace subpop
