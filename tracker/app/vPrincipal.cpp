#include "vPrincipal.h"

#include "analyser_process.h"
#include "analysis_run.h"
#include "data_location.h"
#include "frame_viewer.h"
#include "memory_check.h"
#include "results_panel.h"
#include "ui_vPrincipal.h"
#include "video_check.h"
#include "window_size.h"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const kAnalyserProgram = "KestrinSubPopulations2";
const char* const kAboutDocument = "about.pdf";
const char* const kIconFile = "Kestrinicon.png";

kestrin::MeasurementMethod methodOf(bool subPixel) {
    return subPixel ? kestrin::MeasurementMethod::Precise : kestrin::MeasurementMethod::Standard;
}

} // namespace

QString videoArgument(const QStringList& arguments) {
    if (arguments.size() != 2 || arguments.at(1).startsWith('-'))
        return {};
    return arguments.at(1);
}

vPrincipal::vPrincipal(Dialogs dialogs, QString programFolder, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::vPrincipal>()), dialogs(std::move(dialogs)),
      programFolder(std::move(programFolder)) {
    ui->setupUi(this);
    const QString icon = shipped::locate(this->programFolder, kIconFile);
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
    ui->botonCargar->setEnabled(true);

    viewer = new FrameViewer(ui->escena, ui->layoutCurrentFrame, this);
    analyser = new AnalyserProcess(this);
    connect(viewer, &FrameViewer::framePixelClicked, this, &vPrincipal::selectTrackAt);
    // The selection's mark keeps its size on the screen. Queued: the viewer changes its scale
    // while a new picture is being shown.
    connect(
        viewer, &FrameViewer::scaleChanged, this, [this] { renderFrame(); }, Qt::QueuedConnection);

    // The status bar shows its message and the calibration warnings of the last analysis one
    // above the other, each whole (wrapped where it is wider than the window). The message
    // is drawn by a label of its own: the bar paints its message only left of its permanent
    // widgets, and these take its whole width.
    auto* lines = new QWidget(this);
    lines->setObjectName("statusLines");
    auto* stack = new QVBoxLayout(lines);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* message = new QLabel(lines);
    message->setObjectName("statusMessage");
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(statusBar(), &QStatusBar::messageChanged, message, &QLabel::setText);
    warningsLabel = new QLabel(lines);
    warningsLabel->setObjectName("calibrationWarnings");
    warningsLabel->setWordWrap(true);
    warningsLabel->setVisible(false);
    // Below them, while an analysis runs: how far it is, and the button that stops it.
    analysisBar = new QWidget(lines);
    analysisBar->setObjectName("analysisBar");
    auto* row = new QHBoxLayout(analysisBar);
    row->setContentsMargins(0, 0, 0, 0);
    analysisProgress = new QProgressBar(analysisBar);
    analysisProgress->setObjectName("analysisProgress");
    analysisProgress->setTextVisible(false);
    cancelAnalysis = new QPushButton(tr("Cancel"), analysisBar);
    cancelAnalysis->setObjectName("cancelAnalysis");
    cancelAnalysis->setToolTip(tr("Stops the analysis: the results and the files stay as they "
                                  "were"));
    row->addWidget(analysisProgress, 1);
    row->addWidget(cancelAnalysis);
    analysisBar->setVisible(false);
    connect(cancelAnalysis, &QPushButton::clicked, this, [this] {
        if (runningAnalysis != nullptr)
            runningAnalysis->request();
    });
    stack->addWidget(message);
    stack->addWidget(warningsLabel);
    stack->addWidget(analysisBar);
    statusBar()->addPermanentWidget(lines, 1);
    // The microscope whose settings the window remembers: chosen, its settings are set; each
    // analysis remembers the settings it applied for it.
    auto* microscopeLabel = new QLabel(tr("Microscope"), ui->Settings);
    microscope = new QComboBox(ui->Settings);
    microscope->setObjectName("microscope");
    microscope->setEditable(true);
    microscope->setInsertPolicy(QComboBox::NoInsert);
    microscope->setToolTip(tr("Name the microscope: grid, depth, objective, threshold, radius, "
                              "method and head area are remembered for it as last applied"));
    const int microscopeRow = ui->layoutSettings->rowCount();
    ui->layoutSettings->addWidget(microscopeLabel, microscopeRow, 0);
    ui->layoutSettings->addWidget(microscope, microscopeRow, 1, 1, 2);
    connect(microscope, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { recallMicroscope(microscope->itemText(index)); });
    // Below Apply: what Apply would change, and what a new video kept from the last one.
    sessionNotice = new QLabel(ui->Settings);
    sessionNotice->setObjectName("sessionNotice");
    sessionNotice->setWordWrap(true);
    sessionNotice->setVisible(false);
    ui->layoutSettings->addWidget(sessionNotice, ui->layoutSettings->rowCount(), 0, 1, 3);
    // The spare height of a tall window goes below the settings, not between their rows.
    ui->layoutSettings->setRowStretch(ui->layoutSettings->rowCount(), 1);

    // Beside Load Video: the videos opened last, newest first. A video may also be dropped on
    // the window.
    auto* loadRow = new QHBoxLayout;
    ui->layoutVentana->removeWidget(ui->botonCargar);
    loadRow->addWidget(ui->botonCargar, 1);
    auto* recent = new QToolButton(ui->ventana);
    recent->setObjectName("recentVideos");
    recent->setText(tr("Recent"));
    recent->setToolTip(tr("The videos opened last"));
    recent->setPopupMode(QToolButton::InstantPopup);
    recentVideos = new QMenu(recent);
    recent->setMenu(recentVideos);
    recent->setEnabled(false);
    loadRow->addWidget(recent);
    ui->layoutVentana->addLayout(loadRow, 0, 0);
    setAcceptDrops(true);

    // Below Delete cell: the deletions are undone last first.
    undoDelete = new QPushButton(tr("Undo delete"), ui->grupoResultadosIndividuales);
    undoDelete->setObjectName("undoDelete");
    undoDelete->setToolTip(tr("Gives the last deleted cell back, with the totals of before"));
    ui->layoutIndividual->addWidget(undoDelete, ui->layoutIndividual->rowCount(), 4, 1, 2);
    connect(undoDelete, &QPushButton::clicked, this, &vPrincipal::on_undo_delete);

    // Below the classes: the WHO categories and the concentration's interval.
    whoResults = new QLabel(ui->grupoResultadosGlobales);
    whoResults->setObjectName("whoResults");
    whoResults->setTextInteractionFlags(Qt::TextSelectableByMouse);
    whoResults->setToolTip(tr("The WHO categories of the tracks (1-s progression) and the exact "
                              "Poisson 95 % interval of the concentration, as in the PDF report"));
    ui->layoutGlobal->addWidget(whoResults, ui->layoutGlobal->rowCount(), 0, 1,
                                ui->layoutGlobal->columnCount());

    // Below Save Results: the same files into a folder of the user's choice.
    auto* saveTo = new QPushButton(tr("Save to\u2026"), ui->Save);
    saveTo->setObjectName("saveTo");
    saveTo->setToolTip(tr("Saves the checked files into a folder you choose (Save Results puts "
                          "them beside the video); the folder is remembered"));
    ui->layoutSave->insertWidget(ui->layoutSave->indexOf(ui->botonGuardar) + 1, saveTo);
    connect(saveTo, &QPushButton::clicked, this, &vPrincipal::on_save_to);

    // On the save page, below the field's own files: the sample of several fields it joins.
    auto* sampleGroup = new QGroupBox(tr("Sample of several fields"), ui->Save);
    sampleGroup->setObjectName("sampleGroup");
    auto* sampleColumn = new QVBoxLayout(sampleGroup);
    auto* addToSample = new QPushButton(tr("Add to sample\u2026"), sampleGroup);
    addToSample->setObjectName("addToSample");
    addToSample->setToolTip(tr("Saves this field and pools it with the other fields of a sample "
                               "in the video's folder: the manual asks for 200 cells or more"));
    sampleFields = new QListWidget(sampleGroup);
    sampleFields->setObjectName("sampleFields");
    sampleState = new QLabel(sampleGroup);
    sampleState->setObjectName("sampleState");
    sampleState->setWordWrap(true);
    sampleState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    removeSampleField = new QPushButton(tr("Remove field from sample"), sampleGroup);
    removeSampleField->setObjectName("removeSampleField");
    removeSampleField->setEnabled(false);
    sampleColumn->addWidget(addToSample);
    sampleColumn->addWidget(sampleFields);
    sampleColumn->addWidget(sampleState);
    sampleColumn->addWidget(removeSampleField);
    ui->layoutSave->insertWidget(ui->layoutSave->count() - 1, sampleGroup);
    connect(addToSample, &QPushButton::clicked, this, &vPrincipal::on_add_to_sample);
    connect(removeSampleField, &QPushButton::clicked, this, &vPrincipal::on_remove_sample_field);
    connect(sampleFields, &QListWidget::currentRowChanged, this, [this](int row) {
        const auto* sample = samples.find(shownSampleFolder, shownSampleId);
        removeSampleField->setEnabled(row >= 0 && sample != nullptr && sample->fields.size() > 1);
    });

    ui->spinBox->setMinimum(0);
    ui->horizontalSlider->setMinimum(0);
    ui->initialframe->setMinimum(0);
    ui->cellSelector->setMinimum(0);
    ui->frameinicial->setText("0");
    ui->tiempoinicial->setText("0");
    // The global results are shown, never typed: a typed number would look like a result.
    for (QLineEdit* field : ui->grupoResultadosGlobales->findChildren<QLineEdit*>())
        field->setReadOnly(true);
    // The selected track's values likewise: read-only rather than greyed out, so that they
    // can be read (and copied) whenever their group is enabled.
    for (QLineEdit* field : ui->grupoResultadosIndividuales->findChildren<QLineEdit*>()) {
        field->setEnabled(true);
        field->setReadOnly(true);
    }
    const kestrin::ClassLimits limits{settings.staticLimit, settings.lowLimit, settings.midLimit};
    for (const kestrin::ResultFieldTip& tip : kestrin::resultFieldTips(limits))
        if (auto* field = findChild<QLineEdit*>(tip.field))
            field->setToolTip(tip.text);

    // Before a video is loaded only loading and the about page are usable.
    ui->grupoResultadosGlobales->setEnabled(false);
    ui->grupoResultadosIndividuales->setEnabled(false);
    for (QWidget* page : {ui->Settings, ui->Resultados, ui->Save, ui->Clustering})
        page->setEnabled(false);

    connect(ui->botonCargar, &QPushButton::clicked, this, &vPrincipal::on_cargar_archivo);
    connect(ui->botonGuardar, &QPushButton::clicked, this, &vPrincipal::on_guardar_resultados);
    connect(ui->botonPdf, &QPushButton::clicked, this, &vPrincipal::on_exportar_pdf);
    connect(ui->aplicar1, &QPushButton::clicked, this, &vPrincipal::on_aplicar_ajustes1);
    connect(ui->boton_borrar, &QPushButton::clicked, this, &vPrincipal::on_borrar_trayecto);
    connect(ui->labout, &QPushButton::clicked, this, &vPrincipal::on_acerca_de);
    connect(ui->continuar_2, &QPushButton::clicked, this, &vPrincipal::on_continuar2);

    // The window opens at its designed size, or larger where its pages and a whole 640 x 480
    // frame need more, within the screen. It can then be resized freely: the frame view takes
    // what the window gains, and the two long pages scroll when it is lower than they are.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (QScrollArea* page : {ui->scrollSettings, ui->scrollResultados}) {
        const QSize content = page->widget()->minimumSizeHint();
        page->setMinimumSize(content.width() + scrollBar, content.height());
    }
    // The settings column is as narrow as its texts allow, whatever the window's width.
    ui->grupos->setMaximumWidth(ui->grupos->minimumSizeHint().width());
    const QSize opening = size().expandedTo(minimumSizeHint());
    for (QScrollArea* page : {ui->scrollSettings, ui->scrollResultados})
        page->setMinimumHeight(0);
    viewer->allowSmallerView();
    // Before the window is shown Qt passes no size change up to the layouts' caches: the
    // smaller minimum is handed up by hand.
    ui->grupos->updateGeometry();
    for (QLayout* each : findChildren<QLayout*>())
        each->invalidate();
    ui->ventana->updateGeometry();
    layout()->invalidate();
    const QScreen* shownOn = screen();
    resize(kestrin::common::openingWindowSize(
        opening, minimumSizeHint(),
        shownOn ? shownOn->availableGeometry().size() - kestrin::common::kWindowFrame : QSize()));
}

vPrincipal::~vPrincipal() = default;

// ---- Flows

void vPrincipal::on_cargar_archivo() {
    const QString path = dialogs.openFileName(this, tr("Open Video File"), ".",
                                              tr("Video files (*.avi *.mp4 *.mov *.mpg)"));
    if (!path.isEmpty())
        openVideo(path);
}

void vPrincipal::openVideo(const QString& path) {
    if (runningAnalysis != nullptr)
        return;

    // The new file is opened beside the current one, so that a refused file leaves the
    // earlier video, its properties and its analysis exactly as they were.
    kestrin::VideoSource opened;
    kestrin::VideoInfo info;
    const std::string file = path.toUtf8().toStdString();
    kestrin::VideoCheck check = kestrin::VideoCheck::Unreadable;
    try {
        check = kestrin::openForAnalysis(opened, file, file, info);
    } catch (const kestrin::VideoModuleMissing& e) {
        dialogs.message(
            QString::fromStdString(std::string("The video cannot be read: ") + e.what()));
        return;
    }
    if (check != kestrin::VideoCheck::Usable) {
        dialogs.message(QString::fromStdString(kestrin::videoCheckMessage(check)));
        return;
    }
    // The frames are held in memory: a video whose frames do not fit is refused before reading.
    const std::optional<std::uint64_t> available = availableMemory();
    const std::string shortfall =
        available ? kestrin::memoryShortfallMessage(kestrin::frameMemoryBytes(info),
                                                    kestrin::defaultMemoryBudget(*available))
                  : std::string();
    if (!shortfall.empty()) {
        dialogs.message(QString::fromStdString("The video cannot be analysed: " + shortfall));
        return;
    }
    // Cancelled, the window goes back to the earlier video with its settings and results.
    const kestrin::TrackerSettings before = settings;
    const QString typedBefore = ui->infoadicional->toPlainText();
    const bool kept = session.startVideo(info);
    {
        // The box follows the session: the earlier sample's text is gone, not typed away.
        const QSignalBlocker quiet(ui->infoadicional);
        ui->infoadicional->clear();
    }
    const AnalysisEnd end = runAnalysis(opened, info);
    if (end == AnalysisEnd::Cancelled) {
        settings = before;
        const QSignalBlocker quiet(ui->infoadicional);
        ui->infoadicional->setPlainText(typedBefore);
        return;
    }
    capture = std::move(opened);
    video = info;
    settingsKept = kept;
    shownFrame = 0;
    selectedTrack = 0;

    flags.showStatic = flags.showLow = flags.showMid = flags.showRapid = true;
    flags.showDetection = flags.showPaths = true;
    flags.showIndividual = false;
    hasResults = !storedFrames().empty();
    ui->aplicar1->setEnabled(false);
    refreshResultsPanel();
    showVideoPath();
    showSessionNotice();
    if (end == AnalysisEnd::Done && storedFrames().empty())
        dialogs.message(tr("No frame could be read from this video"));
    else if (end == AnalysisEnd::Done)
        rememberVideo(path);
    if (end == AnalysisEnd::Done)
        rememberMicroscopeSettings();
}

// ---- What the window remembers, and videos given to it by the desktop

namespace {

const char* const kRecentVideos = "recentVideos";
constexpr int kRecentVideosKept = 8;

// The one local file of a drop; empty when it holds anything else.
QString droppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().constFirst().isLocalFile())
        return {};
    return data->urls().constFirst().toLocalFile();
}

} // namespace

const char* const kLastMicroscope = "lastMicroscope";
const char* const kMicroscopes = "microscopes";

void vPrincipal::rememberIn(std::unique_ptr<QSettings> store) {
    remembered = std::move(store);
    showRecentVideos();
    microscope->clear();
    if (!remembered)
        return;
    remembered->beginGroup(kMicroscopes);
    const QStringList names = remembered->childGroups();
    remembered->endGroup();
    // Group names are kept percent-encoded, so that any name is a valid key.
    for (const QString& name : names)
        microscope->addItem(QUrl::fromPercentEncoding(name.toUtf8()));
    const QString last = remembered->value(kLastMicroscope).toString();
    if (microscope->findText(last) >= 0) {
        microscope->setCurrentText(last);
        recallMicroscope(last);
    }
}

namespace {

QString microscopeGroup(const QString& name) {
    return QString(kMicroscopes) + "/" + QString::fromUtf8(QUrl::toPercentEncoding(name));
}

} // namespace

void vPrincipal::rememberMicroscopeSettings() {
    const QString name = microscope->currentText().trimmed();
    const kestrin::AnalysisResult* result = session.result();
    if (!remembered || name.isEmpty() || result == nullptr)
        return;
    const kestrin::TrackerSettings& s = result->settings;
    remembered->beginGroup(microscopeGroup(name));
    remembered->setValue("grid", s.gridPixels);
    remembered->setValue("depth", static_cast<double>(s.chamberDepth));
    remembered->setValue("objective", s.objective);
    remembered->setValue("threshold", s.threshold);
    remembered->setValue("radius", s.elementRadius);
    remembered->setValue("precise", s.method == kestrin::MeasurementMethod::Precise);
    remembered->setValue("headAreaMin", s.headArea.minimum);
    remembered->setValue("headAreaMax", s.headArea.maximum);
    remembered->endGroup();
    remembered->setValue(kLastMicroscope, name);
    remembered->sync();
    if (microscope->findText(name) < 0)
        microscope->addItem(name);
}

// A value that is not a number of its kind is passed over; the controls keep every other to
// their own ranges.
void vPrincipal::recallMicroscope(const QString& name) {
    if (!remembered || name.trimmed().isEmpty())
        return;
    remembered->beginGroup(microscopeGroup(name.trimmed()));
    const auto whole = [this](const char* key, auto set) {
        bool ok = false;
        const int value = remembered->value(key).toInt(&ok);
        if (ok)
            set(value);
    };
    const auto number = [this](const char* key, auto set) {
        bool ok = false;
        const double value = remembered->value(key).toDouble(&ok);
        if (ok)
            set(value);
    };
    whole("grid", [this](int v) { ui->val_arista->setValue(v); });
    number("depth", [this](double v) { ui->val_depth->setValue(v); });
    whole("objective", [this](int v) { ui->val_objetivo->setValue(v); });
    whole("threshold", [this](int v) { ui->umbralbinarizacion->setValue(v); });
    whole("radius", [this](int v) { ui->radiostrel->setValue(v); });
    // The larger bound first: each box keeps the smaller a tenth below the larger.
    number("headAreaMax", [this](double v) { ui->headAreaMax->setValue(v); });
    number("headAreaMin", [this](double v) { ui->headAreaMin->setValue(v); });
    number("headAreaMax", [this](double v) { ui->headAreaMax->setValue(v); });
    const QVariant precise = remembered->value("precise");
    if (precise.isValid() && (precise.toString() == "true" || precise.toString() == "false")) {
        ui->subpixel->setChecked(precise.toBool());
        on_subpixel_clicked(precise.toBool());
    }
    remembered->endGroup();
    // The elements follow the radius now, as Apply would make them, so that the next video
    // loaded is analysed with them.
    kestrin::rebuildStructuringElements(settings);
    remembered->setValue(kLastMicroscope, name.trimmed());
}

void vPrincipal::rememberVideo(const QString& opened) {
    if (!remembered)
        return;
    const QString path = QFileInfo(opened).absoluteFilePath();
    QStringList videos = remembered->value(kRecentVideos).toStringList();
    videos.removeAll(path);
    videos.prepend(path);
    while (videos.size() > kRecentVideosKept)
        videos.removeLast();
    remembered->setValue(kRecentVideos, videos);
    remembered->sync();
    showRecentVideos();
}

void vPrincipal::showRecentVideos() {
    recentVideos->clear();
    const QStringList videos =
        remembered ? remembered->value(kRecentVideos).toStringList() : QStringList();
    for (const QString& video : videos)
        recentVideos->addAction(QDir::toNativeSeparators(video), this,
                                [this, video] { openVideo(video); });
    findChild<QToolButton*>("recentVideos")->setEnabled(!videos.isEmpty());
}

void vPrincipal::dragEnterEvent(QDragEnterEvent* event) {
    if (runningAnalysis == nullptr && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void vPrincipal::dropEvent(QDropEvent* event) {
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty() || runningAnalysis != nullptr)
        return;
    event->acceptProposedAction();
    openVideo(file);
}

void vPrincipal::on_aplicar_ajustes1() {
    flags.showDetection = ui->showdetection->isChecked();
    flags.showLabels = ui->showlabels->isChecked();
    flags.showPaths = ui->showtrajectories->isChecked();
    settings = kestrin::settingsFromChoices(settingsChoices(), std::move(settings));

    const AnalysisEnd end = runAnalysis(capture, video);
    if (end == AnalysisEnd::Cancelled)
        return; // the edited settings still wait for Apply
    settingsKept = false;

    shownFrame = 0;
    selectedTrack = 0;
    flags.showStatic = flags.showLow = flags.showMid = flags.showRapid = true;
    flags.showIndividual = false;
    refreshResultsPanel();
    ui->aplicar1->setEnabled(false);
    showVideoPath();
    showSessionNotice();
    if (end == AnalysisEnd::Done && storedFrames().empty())
        dialogs.message(
            tr("No frame could be read from the initial frame %1 on").arg(settings.initialFrame));
    if (end == AnalysisEnd::Done)
        rememberMicroscopeSettings();
}

// The analysis runs on this thread and hands the event loop its turn after every frame, so
// the window repaints and Cancel and closing are heard; everything else waits, disabled, since
// the flows cannot run inside one another.
vPrincipal::AnalysisEnd vPrincipal::runAnalysis(kestrin::VideoSource& from,
                                                const kestrin::VideoInfo& of) {
    const QString shown = statusBar()->currentMessage();
    // The frames must fit the share of the memory an analysis may take; the detection's
    // look-ahead takes what that share leaves beside them. The earlier results are held
    // until the new ones are complete, and the memory available counts them.
    std::optional<kestrin::MemoryBudget> budget;
    kestrin::AnalysisMachine machine;
    if (const std::optional<std::uint64_t> available = availableMemory())
        machine.memory = &budget.emplace(kestrin::defaultMemoryBudget(*available));
    kestrin::AnalysisCancel cancel;
    machine.cancel = &cancel;
    runningAnalysis = &cancel;
    centralWidget()->setEnabled(false);
    analysisProgress->setRange(0, std::max(of.frameCount, 1));
    analysisProgress->setValue(0);
    analysisBar->setVisible(true);
    const std::string error = session.analyse(
        from, of, machine, [this](kestrin::AnalysisPhase phase, int done, int total) {
            statusBar()->showMessage(
                QString::fromStdString(kestrin::analysisProgressText(phase, done, total)));
            if (phase == kestrin::AnalysisPhase::AnalysingFrames) {
                analysisProgress->setMaximum(total);
                analysisProgress->setValue(done);
            }
            QCoreApplication::processEvents();
        });
    runningAnalysis = nullptr;
    analysisBar->setVisible(false);
    centralWidget()->setEnabled(true);
    if (closeWhenStopped)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (session.cancelled()) {
        statusBar()->showMessage(
            tr("The analysis was cancelled: the results and the files are as they were"));
        return AnalysisEnd::Cancelled;
    }
    statusBar()->showMessage(shown);
    showCalibrationWarnings();
    if (const kestrin::AnalysisResult* result = session.result())
        viewer->showScaleBar(result->run.input.calibration.micronsPerPixel);
    if (!error.empty()) {
        dialogs.message(QString::fromStdString("The video cannot be analysed: " + error));
        return AnalysisEnd::Refused;
    }
    return AnalysisEnd::Done;
}

void vPrincipal::closeEvent(QCloseEvent* event) {
    if (runningAnalysis != nullptr) {
        runningAnalysis->request();
        closeWhenStopped = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

const kestrin::TrackerSettings& vPrincipal::appliedSettings() const {
    return session.result() ? session.result()->settings : settings;
}

const std::vector<cv::Mat>& vPrincipal::storedFrames() const {
    static const std::vector<cv::Mat> none;
    return session.result() ? session.result()->run.frames : none;
}

const kestrin::TrackingResult& vPrincipal::trackingResult() const {
    static const kestrin::TrackingResult none;
    return session.result() ? session.result()->run.tracking : none;
}

const kestrin::Measurement& vPrincipal::measurementResult() const {
    static const kestrin::Measurement none;
    return session.result() ? session.result()->run.measurement : none;
}

const std::vector<kestrin::CalibrationWarning>& vPrincipal::calibrationWarnings() const {
    static const std::vector<kestrin::CalibrationWarning> none;
    return session.result() ? session.result()->run.warnings : none;
}

// After each change to the results: a save message no longer holds for them.
void vPrincipal::showVideoPath() {
    statusBar()->showMessage(QString::fromStdString(video.path));
}

void vPrincipal::showCalibrationWarnings() {
    QStringList lines;
    for (const kestrin::CalibrationWarning& warning : calibrationWarnings())
        lines << tr("Warning: %1").arg(QString::fromStdString(warning.text));
    warningsLabel->setText(lines.join("\n"));
    warningsLabel->setVisible(!lines.isEmpty());
}

kestrin::SettingsChoices vPrincipal::settingsChoices() const {
    kestrin::SettingsChoices choices;
    choices.elementRadius = settings.elementRadius;
    choices.threshold = settings.threshold;
    choices.invertContrast = ui->invertircontraste->isChecked();
    choices.method = methodOf(ui->subpixel->isChecked());
    choices.headArea = {ui->headAreaMin->value(), ui->headAreaMax->value()};
    choices.gridPixels = ui->val_arista->value();
    choices.chamberDepth = ui->val_depth->value();
    choices.objective = ui->val_objetivo->value();
    choices.sampleInfo = ui->infoadicional->toPlainText().toStdString();
    return choices;
}

void vPrincipal::showSessionNotice() {
    QString text;
    if (session.resultsOutOfDate())
        text = tr("The results are out of date: they were made with other settings. Press "
                  "Apply Changes to analyse with these.");
    else if (settingsKept)
        text = QString::fromStdString(kestrin::keptSettingsText(settings));
    sessionNotice->setText(text);
    sessionNotice->setVisible(!text.isEmpty());
}

// ---- Settings controls: each stores its value at once; the next analysis uses it.

void vPrincipal::enableApply() {
    ui->aplicar1->setEnabled(true);
    showSessionNotice();
}

// The display toggles change the drawing at once: there is nothing for Apply to do.
void vPrincipal::on_showdetection_clicked(bool estado) {
    flags.showDetection = estado;
    renderFrame();
}

void vPrincipal::on_showlabels_clicked(bool estado) {
    flags.showLabels = estado;
    renderFrame();
}

void vPrincipal::on_showtrajectories_clicked(bool estado) {
    flags.showPaths = estado;
    renderFrame();
}

void vPrincipal::on_invertircontraste_clicked(bool estado) {
    settings.invertContrast = estado;
    enableApply();
}

void vPrincipal::on_subpixel_clicked(bool estado) {
    settings.method = methodOf(estado);
    ui->headAreaMin->setEnabled(estado);
    ui->headAreaMax->setEnabled(estado);
    enableApply();
}

// The two head-area boxes keep the smallest area a tenth below the largest.
void vPrincipal::on_headAreaMin_valueChanged(double valor) {
    settings.headArea.minimum = valor;
    ui->headAreaMax->setMinimum(valor + 0.1);
    enableApply();
}

void vPrincipal::on_headAreaMax_valueChanged(double valor) {
    settings.headArea.maximum = valor;
    ui->headAreaMin->setMaximum(valor - 0.1);
    enableApply();
}

void vPrincipal::on_radiostrel_valueChanged(int valor) {
    kestrin::setElementRadius(settings, valor);
    ui->radioelem->setText(QString::number(valor));
    enableApply();
}

void vPrincipal::on_umbralbinarizacion_valueChanged(int valor) {
    settings.threshold = valor;
    ui->etiqumbral->setText(QString::number(valor));
    enableApply();
}

void vPrincipal::on_initialframe_valueChanged(int valor) {
    settings.initialFrame = valor;
    showInitialFrameLabels();
    enableApply();
}

// "37/249" and "1.48s" for frame 37 of a 250-frame video at 25 fps. Without a frame rate the
// time does not exist and shows "-".
void vPrincipal::showInitialFrameLabels() {
    const int n = settings.initialFrame;
    ui->frameinicial->setText(QString::number(n) + "/" + QString::number(video.frameCount - 1));
    if (video.fps <= 0) {
        ui->tiempoinicial->setText("-");
        return;
    }
    const double seconds = static_cast<double>(n) / static_cast<double>(video.fps);
    ui->tiempoinicial->setText(QString::number(seconds, 'f', 2) + "s");
}

void vPrincipal::on_val_objetivo_valueChanged(int valor) {
    settings.objective = valor;
    enableApply();
}

void vPrincipal::on_val_arista_valueChanged(int valor) {
    kestrin::setGridPixels(settings, valor);
    enableApply();
}

void vPrincipal::on_val_depth_valueChanged(double valor) {
    settings.chamberDepth = static_cast<float>(valor);
    enableApply();
}

// The sample information describes the analysed sample, so the shown results take it at once.
void vPrincipal::on_infoadicional_textChanged() {
    session.setSampleInfo(ui->infoadicional->toPlainText().toStdString());
    enableApply();
}

// ---- The analyser and the about document, both beside the program

void vPrincipal::on_continuar2() {
    const QString program = QDir(programFolder).filePath(kAnalyserProgram);
    if (!QFileInfo(program).isFile()) {
        dialogs.message(
            tr("The subpopulation analyser was not found. It should be beside Kestrin at:\n%1")
                .arg(QDir::toNativeSeparators(program)));
        return;
    }
    if (!analyser->startOrRaise(program, savedDataFile))
        dialogs.message(tr("The subpopulation analyser could not be started:\n%1")
                            .arg(QDir::toNativeSeparators(program)));
}

void vPrincipal::on_acerca_de() {
    const QString document = shipped::locate(programFolder, kAboutDocument);
    if (!QFileInfo(document).isFile()) {
        dialogs.message(tr("The about document was not found. It should be beside Kestrin at:\n%1")
                            .arg(QDir::toNativeSeparators(document)));
        return;
    }
    // A viewer started for the document may still fail to show it, and Qt cannot tell: the
    // status bar says where the document is, so that it can be opened by hand.
    const QString where = QDir::toNativeSeparators(document);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(document))) {
        dialogs.message(tr("No PDF viewer could open the about document:\n%1").arg(where));
        return;
    }
    statusBar()->showMessage(tr("The about document and its licence are at %1").arg(where));
}
