// The results panel, the frame view, track editing and saving of the main window.

#include "vPrincipal.h"

#include "build_info.h"
#include "cpu_budget.h"
#include "frame_view.h"
#include "frame_viewer.h"
#include "output_names.h"
#include "overlays.h"
#include "results_panel.h"
#include "sample_page_pdf.h"
#include "sample_report.h"
#include "sample_report_pdf.h"
#include "sample_sheet.h"
#include "save_results.h"
#include "text_format.h"
#include "track_deletion.h"

#include "ui_vPrincipal.h"

#include <algorithm>
#include <filesystem>

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>

namespace {

const char* const kSaveFolder = "saveFolder";

// How far from a track a click on the frame may land, in screen pixels.
constexpr double kTrackClickDistance = 8.0;

void showGlobalResults(Ui::vPrincipal& ui, const kestrin::GlobalResultTexts& t) {
    ui.info_nStatic->setText(t.nStatic);
    ui.info_nLow->setText(t.nLow);
    ui.info_nMid->setText(t.nMid);
    ui.info_nRapid->setText(t.nRapid);
    ui.info_nTotalMotile->setText(t.nTotalMotile);
    ui.info_nProgMotile->setText(t.nProgMotile);
    ui.info_totalTracks->setText(t.totalTracks);
    ui.info_pStatic->setText(t.pStatic);
    ui.info_pLow->setText(t.pLow);
    ui.info_pMid->setText(t.pMid);
    ui.info_pRapid->setText(t.pRapid);
    ui.info_density2D->setText(t.density2D);
    ui.info_pTotalMotile->setText(t.pTotalMotile);
    ui.info_pProgMotile->setText(t.pProgMotile);
    ui.info_Concentration->setText(t.concentration);
}

void showTrackResults(Ui::vPrincipal& ui, const kestrin::TrackResultTexts& t) {
    ui.info_firstF->setText(t.firstF);
    ui.info_lastF->setText(t.lastF);
    ui.info_vcl->setText(t.vcl);
    ui.info_vap->setText(t.vap);
    ui.info_vsl->setText(t.vsl);
    ui.info_lin->setText(t.lin);
    ui.info_str->setText(t.str);
    ui.info_wob->setText(t.wob);
    ui.info_alh->setText(t.alh);
    ui.info_bcf->setText(t.bcf);
    ui.info_type->setText(t.type);
}

} // namespace

// ---- Saving: the four result files beside the video.

namespace {

// What Save and the report write: the analysis as it was made, with the view's switches,
// under the names of `video` (the analysed video's, or its name in another folder).
kestrin::SaveInput saveInputOf(const kestrin::AnalysisResult& result,
                               const kestrin::VideoInfo& video, const kestrin::ViewFlags& flags,
                               int selectedTrack, const kestrin::ResultFileChoice& files) {
    const kestrin::AnalysisRun& run = result.run;
    kestrin::SaveInput input = kestrin::saveInputFor(
        video, result.settings, run.frames, run.tracking, run.measurement, flags, selectedTrack);
    input.files = files;
    input.threads = kestrin::usableCores();
    return input;
}

} // namespace

// The Save page's boxes, one for each of its four files; the track table and the
// analysis record are always written.
kestrin::ResultFileChoice vPrincipal::chosenFiles() const {
    kestrin::ResultFileChoice files = kestrin::ResultFileChoice::all();
    const std::pair<const QCheckBox*, kestrin::ResultFile> boxes[] = {
        {ui->checkBox_4, kestrin::ResultFile::Map},
        {ui->checkBox_6, kestrin::ResultFile::Video},
        {ui->checkBox_2, kestrin::ResultFile::Report},
        {ui->checkBox_3, kestrin::ResultFile::Data}};
    for (const auto& [box, file] : boxes)
        if (!box->isChecked())
            files.leaveOut(file);
    return files;
}

void vPrincipal::on_guardar_resultados() {
    const kestrin::AnalysisResult* result = session.result();
    if (result == nullptr || result->video.path.empty())
        return;
    saveResultsAt(result->video.path);
}

// The folder is remembered once it takes files; one that does not is named with the reason,
// and nothing is written.
void vPrincipal::on_save_to() {
    const kestrin::AnalysisResult* result = session.result();
    if (result == nullptr || result->video.path.empty() || !dialogs.existingFolder)
        return;
    QString start = remembered ? remembered->value(kSaveFolder).toString() : QString();
    if (start.isEmpty())
        start = QFileInfo(QString::fromStdString(result->video.path)).absolutePath();
    const QString folder = dialogs.existingFolder(this, tr("Save the results to"), start);
    if (folder.isEmpty())
        return;
    const std::string target = folder.toUtf8().toStdString();
    const std::string problem = kestrin::common::folderWriteProblem(target);
    if (!problem.empty()) {
        dialogs.message(tr("The results were not saved: %1.").arg(QString::fromStdString(problem)));
        return;
    }
    // Another video of the same name may have its results there: they are replaced only when
    // the user says so.
    const std::string base = kestrin::resultBaseIn(target, result->video.path);
    const bool ownResults = base == result->video.path ||
                            (base == savedResultsAt && result->video.path == savedResultsOf);
    const std::vector<std::string> existing =
        ownResults ? std::vector<std::string>() : kestrin::existingResultFiles(base);
    if (!existing.empty()) {
        QString question = tr("%1 already holds results of a video named %2:")
                               .arg(folder, QFileInfo(QString::fromStdString(base)).fileName());
        for (const std::string& file : existing)
            question += "\n" + QString::fromStdString(file);
        question += "\n\n" + tr("Replace them with the results of %1?")
                                 .arg(QString::fromStdString(result->video.path));
        if (!dialogs.confirm || !dialogs.confirm(question))
            return;
    }
    if (remembered) {
        remembered->setValue(kSaveFolder, QFileInfo(folder).absoluteFilePath());
        remembered->sync();
    }
    saveResultsAt(base);
}

void vPrincipal::saveResultsAt(const std::string& base) {
    const kestrin::AnalysisResult* result = session.result();
    // The files take their names from `base`; the record still names the video analysed.
    kestrin::VideoInfo target = result->video;
    target.path = base;
    kestrin::SaveInput input = saveInputOf(*result, target, flags, selectedTrack, chosenFiles());
    if (base != result->video.path)
        input.inputPath = result->video.path;
    const std::vector<std::string> failed = kestrin::saveResults(input);
    const QString path = QString::fromStdString(base);
    if (failed.empty()) {
        savedResultsOf = result->video.path;
        savedResultsAt = base;
        if (ui->checkBox_3->isChecked())
            savedDataFile = QString::fromStdString(kestrin::resultFileNames(base).data);
        statusBar()->showMessage(path + " - Files saved successfully");
        return;
    }
    statusBar()->showMessage(path);
    QString text = tr("These result files could not be written:");
    for (const std::string& file : failed)
        text += "\n" + QString::fromStdString(file);
    dialogs.message(text);
}

// ---- A sample of several fields, pooled in the video's folder

void vPrincipal::on_add_to_sample() {
    const kestrin::AnalysisResult* result = session.result();
    if (result == nullptr || result->video.path.empty() || !dialogs.chooseSample)
        return;
    const std::string folder = std::filesystem::path(result->video.path).parent_path().string();
    QStringList existing;
    for (const std::string& id : samples.samplesIn(folder))
        existing << QString::fromStdString(id);
    const std::optional<kestrin::batch::SampleData> chosen = dialogs.chooseSample(this, existing);
    if (!chosen)
        return;
    const QString id = QString::fromStdString(chosen->id);
    if (!kestrin::batch::usableSampleId(chosen->id)) {
        dialogs.message(tr("A sample's identity names its files: it cannot be empty, '.' or "
                           "'..', nor hold '/', '\\' or control characters."));
        return;
    }
    const bool begun = samples.find(folder, chosen->id) != nullptr;
    if (!begun) {
        // A sample's files in the folder that this window did not begin are never replaced.
        const std::string csv = kestrin::batch::sampleCsvName(folder, chosen->id);
        if (std::filesystem::exists(csv)) {
            dialogs.message(tr("A sample %1 was already saved in this folder (%2): choose another "
                               "identity.")
                                .arg(id, QString::fromStdString(csv)));
            return;
        }
        if (!chosen->collected.empty() && !kestrin::batch::isIsoDateTime(chosen->collected)) {
            dialogs.message(tr("The collection time \"%1\" is not an ISO 8601 date-time such as "
                               "2026-01-31T09:30.")
                                .arg(QString::fromStdString(chosen->collected)));
            return;
        }
    }
    // The field's own files first, so that the sample pools what was saved.
    const std::vector<std::string> failed = kestrin::saveResults(
        saveInputOf(*result, result->video, flags, selectedTrack, chosenFiles()));
    if (!failed.empty()) {
        QString text = tr("These result files could not be written, so the field was not added:");
        for (const std::string& file : failed)
            text += "\n" + QString::fromStdString(file);
        dialogs.message(text);
        return;
    }
    if (ui->checkBox_3->isChecked())
        savedDataFile = QString::fromStdString(kestrin::resultFileNames(result->video.path).data);
    const kestrin::AnalysisRun& run = result->run;
    samples.add(folder, *chosen,
                kestrin::batch::fieldCountsOf(
                    result->video.path, run.measurement, run.tracking.meanDetectionsPerFrame,
                    result->video.width, result->video.height, result->settings.micronsPerPixel,
                    result->settings.chamberDepth));
    shownSampleFolder = folder;
    shownSampleId = chosen->id;
    showSample();
}

void vPrincipal::on_remove_sample_field() {
    const int row = sampleFields->currentRow();
    if (row < 0 || !samples.remove(shownSampleFolder, shownSampleId, static_cast<std::size_t>(row)))
        return;
    showSample();
}

// Writes the sample's files as it now stands and shows it.
void vPrincipal::showSample() {
    const kestrin::batch::BookSample* sample = samples.find(shownSampleFolder, shownSampleId);
    if (sample == nullptr)
        return;
    const kestrin::batch::SampleResult pooled = kestrin::batch::sampleResult(
        sample->data, sample->fields, kestrin::batch::whoSixthEditionLimits());
    {
        const QSignalBlocker quiet(sampleFields);
        sampleFields->clear();
        for (std::size_t k = 0; k < sample->fields.size(); ++k)
            sampleFields->addItem(
                tr("%1: %2 cells")
                    .arg(QFileInfo(QString::fromStdString(sample->fields[k].name)).fileName())
                    .arg(pooled.pool.cellsPerField[k]));
    }
    removeSampleField->setEnabled(false);
    sampleState->setText(QString::fromStdString(kestrin::batch::sampleStateText(pooled)));
    std::vector<std::string> failed = kestrin::batch::writeSampleFiles(pooled, sample->folder);
    const std::string page = kestrin::batch::sampleReportName(sample->folder, sample->data.id);
    if (!kestrin::batch::writeSamplePage(
             kestrin::batch::samplePage(pooled,
                                        std::string("Kestrin ") + kestrin::common::programVersion(),
                                        kestrin::common::isoUtcNow()),
             page)
             .empty())
        failed.push_back(page);
    if (failed.empty()) {
        statusBar()->showMessage(
            QString::fromStdString(kestrin::batch::sampleCsvName(sample->folder, sample->data.id)) +
            " - Sample files saved");
        return;
    }
    QString text = tr("These sample files could not be written:");
    for (const std::string& file : failed)
        text += "\n" + QString::fromStdString(file);
    dialogs.message(text);
}

// The one-page sample report beside the video, from the results as the window holds them.
void vPrincipal::on_exportar_pdf() {
    const kestrin::AnalysisResult* result = session.result();
    if (result == nullptr || result->video.path.empty())
        return;
    const kestrin::SampleReportPage page = kestrin::sampleReportPageNow(
        saveInputOf(*result, result->video, flags, selectedTrack, kestrin::ResultFileChoice::all()),
        result->run.warnings);
    const std::string path = kestrin::sampleReportFileName(result->video.path);
    const std::string error = kestrin::writeSampleReport(page, path);
    const QString shown = QString::fromStdString(path);
    if (error.empty()) {
        statusBar()->showMessage(shown + " - PDF report written");
        return;
    }
    statusBar()->showMessage(shown);
    dialogs.message(QString::fromStdString(error));
}

// ---- Frame browsing: the slider and the spin box always show the same frame.

void vPrincipal::on_spinBox_valueChanged(int valor) {
    shownFrame = valor;
    ui->horizontalSlider->setValue(valor);
    if (!storedFrames().empty())
        renderFrame();
}

void vPrincipal::on_horizontalSlider_valueChanged(int valor) {
    shownFrame = valor;
    ui->spinBox->setValue(valor);
    if (!storedFrames().empty())
        renderFrame();
}

// ---- Track selection, individual mode, class filters and deletion

void vPrincipal::on_cellSelector_valueChanged(int valor) {
    selectedTrack = valor;
    const auto& tracks = trackingResult().tracks;
    if (valor >= 0 && valor < static_cast<int>(tracks.size()))
        shownFrame = kestrin::frameOfTrackEnd(tracks[static_cast<std::size_t>(valor)], -1,
                                              static_cast<int>(storedFrames().size()));
    refreshResultsPanel();
}

void vPrincipal::on_showindividual_clicked(bool estado) {
    flags.showIndividual = estado;
    if (estado) {
        // The selected track is shown whatever its class.
        flags.showStatic = flags.showLow = flags.showMid = flags.showRapid = true;
        const auto& tracks = trackingResult().tracks;
        if (selectedTrack >= 0 && selectedTrack < static_cast<int>(tracks.size()))
            shownFrame = kestrin::frameOfTrackEnd(tracks[static_cast<std::size_t>(selectedTrack)],
                                                  -1, static_cast<int>(storedFrames().size()));
        const int frame = shownFrame;
        ui->horizontalSlider->setValue(frame);
        ui->spinBox->setValue(frame);
    } else {
        flags.showStatic = ui->showstatic->isChecked();
        flags.showLow = ui->showlow->isChecked();
        flags.showMid = ui->showmid->isChecked();
        flags.showRapid = ui->showrapid->isChecked();
    }
    refreshResultsPanel();
}

void vPrincipal::on_showstatic_clicked(bool estado) {
    flags.showStatic = estado;
    refreshResultsPanel();
}

void vPrincipal::on_showlow_clicked(bool estado) {
    flags.showLow = estado;
    refreshResultsPanel();
}

void vPrincipal::on_showmid_clicked(bool estado) {
    flags.showMid = estado;
    refreshResultsPanel();
}

void vPrincipal::on_showrapid_clicked(bool estado) {
    flags.showRapid = estado;
    refreshResultsPanel();
}

void vPrincipal::on_borrar_trayecto() {
    const int deleted = selectedTrack;
    // Removed and measured again in one step, so that a refresh run by the selector below
    // already sees every per-track list in step with the tracks.
    if (!session.deleteTrack(deleted))
        return;
    showCalibrationWarnings();
    const auto& tracks = trackingResult().tracks;
    // Taken before the selector moves: shrinking its range can run its handler.
    const int next = kestrin::selectionAfterDeletion(deleted);
    ui->cellSelector->setMaximum(kestrin::trackSelectorMaximum(static_cast<int>(tracks.size())));
    selectedTrack = next;
    ui->cellSelector->setValue(selectedTrack);
    if (flags.showIndividual && !tracks.empty())
        shownFrame = kestrin::frameOfTrackEnd(tracks[static_cast<std::size_t>(selectedTrack)], 0,
                                              static_cast<int>(storedFrames().size()));
    refreshResultsPanel();
    showVideoPath();
}

void vPrincipal::on_undo_delete() {
    const int restored = session.undoDeletion();
    if (restored < 0)
        return;
    showCalibrationWarnings();
    selectedTrack = restored;
    const auto& tracks = trackingResult().tracks;
    if (flags.showIndividual && restored < static_cast<int>(tracks.size()))
        shownFrame = kestrin::frameOfTrackEnd(tracks[static_cast<std::size_t>(restored)], 0,
                                              static_cast<int>(storedFrames().size()));
    refreshResultsPanel();
    showVideoPath();
}

// ---- Region of interest: stored at once, applied to the tracks at the next analysis.
// Every slider keeps the whole frame as its range, so that no thumb moves unless its own
// value does; a thumb that would reach the other bound of its axis stops one pixel short.

void vPrincipal::on_xmin_valueChanged(int valor) {
    if (valor >= settings.roi.xmax) {
        ui->xmin->setValue(settings.roi.xmax - 1);
        return;
    }
    settings.roi.xmin = valor;
    ui->xinicial->setText(QString::number(valor));
    renderFrame();
    enableApply();
}

void vPrincipal::on_xmax_valueChanged(int valor) {
    if (valor <= settings.roi.xmin) {
        ui->xmax->setValue(settings.roi.xmin + 1);
        return;
    }
    settings.roi.xmax = valor;
    ui->xfinal->setText(QString::number(valor));
    renderFrame();
    enableApply();
}

void vPrincipal::on_ymin_valueChanged(int valor) {
    if (valor >= settings.roi.ymax) {
        ui->ymin->setValue(settings.roi.ymax - 1);
        return;
    }
    settings.roi.ymin = valor;
    ui->yinicial->setText(QString::number(valor));
    renderFrame();
    enableApply();
}

void vPrincipal::on_ymax_valueChanged(int valor) {
    if (valor <= settings.roi.ymin) {
        ui->ymax->setValue(settings.roi.ymin + 1);
        return;
    }
    settings.roi.ymax = valor;
    ui->yfinal->setText(QString::number(valor));
    renderFrame();
    enableApply();
}

// ---- Refresh and drawing

void vPrincipal::refreshResultsPanel() {
    // Showing the state is no change to it: whatever the controls' handlers do while they are
    // set below, Apply stays as enabled as it was.
    const bool changesPending = ui->aplicar1->isEnabled();
    for (QWidget* page : {ui->Settings, ui->Resultados, ui->Save, ui->Clustering, ui->About})
        page->setEnabled(hasResults);
    ui->grupoResultadosGlobales->setEnabled(hasResults);
    // The selected track's values stay readable in the overview too (a click on the frame
    // selects a track there); choosing by number and deleting belong to the individual mode.
    ui->grupoResultadosIndividuales->setEnabled(hasResults);
    ui->cellSelector->setEnabled(flags.showIndividual);
    ui->boton_borrar->setEnabled(flags.showIndividual);
    undoDelete->setEnabled(flags.showIndividual && session.canUndoDeletion());
    for (QWidget* box : {ui->showstatic, ui->showlow, ui->showmid, ui->showrapid})
        box->setEnabled(hasResults && !flags.showIndividual);
    ui->showindividual->setEnabled(hasResults);

    ui->showlabels->setChecked(flags.showLabels);
    ui->showtrajectories->setChecked(flags.showPaths);
    ui->invertircontraste->setChecked(settings.invertContrast);
    ui->showdetection->setChecked(flags.showDetection);
    ui->showstatic->setChecked(flags.showStatic);
    ui->showlow->setChecked(flags.showLow);
    ui->showmid->setChecked(flags.showMid);
    ui->showrapid->setChecked(flags.showRapid);
    ui->showindividual->setChecked(flags.showIndividual);

    const int lastFrame = kestrin::frameControlMaximum(static_cast<int>(storedFrames().size()));
    ui->spinBox->setMaximum(lastFrame);
    ui->spinBox->setValue(shownFrame);
    ui->horizontalSlider->setMaximum(lastFrame);
    ui->horizontalSlider->setValue(shownFrame);

    const int trackCount = static_cast<int>(trackingResult().tracks.size());
    {
        // Showing the selection is no new choice: the selector's handler would move the
        // shown frame to the end of the track.
        const QSignalBlocker quiet(ui->cellSelector);
        ui->cellSelector->setMaximum(kestrin::trackSelectorMaximum(trackCount));
        ui->cellSelector->setValue(selectedTrack);
        selectedTrack = ui->cellSelector->value();
    }

    ui->initialframe->setValue(settings.initialFrame);
    ui->initialframe->setMaximum(
        kestrin::initialFrameMaximum(video.frameCount, settings.minTrackLength));
    showInitialFrameLabels();

    const kestrin::TrackResultTexts track =
        kestrin::formatTrackResults(trackingResult().tracks, measurementResult(), selectedTrack);
    ui->cellId->setText(track.cellId);

    // The sliders show the region as it stands; their handlers, which would store
    // intermediate values while the ranges change, stay quiet.
    const kestrin::RegionOfInterest roi = settings.roi;
    {
        const QSignalBlocker quietXmin(ui->xmin), quietXmax(ui->xmax);
        const QSignalBlocker quietYmin(ui->ymin), quietYmax(ui->ymax);
        for (QSlider* x : {ui->xmin, ui->xmax})
            x->setRange(0, std::max(0, video.width - 1));
        for (QSlider* y : {ui->ymin, ui->ymax})
            y->setRange(0, std::max(0, video.height - 1));
        ui->xmin->setValue(roi.xmin);
        ui->xmax->setValue(roi.xmax);
        ui->ymin->setValue(roi.ymin);
        ui->ymax->setValue(roi.ymax);
    }
    ui->xinicial->setText(QString::number(roi.xmin));
    ui->yinicial->setText(QString::number(roi.ymin));
    ui->xfinal->setText(QString::number(roi.xmax));
    ui->yfinal->setText(QString::number(roi.ymax));

    showGlobalResults(*ui, kestrin::formatGlobalResults(measurementResult().summary,
                                                        trackingResult().meanDetectionsPerFrame,
                                                        trackCount > 0));
    QStringList whoLines;
    if (hasResults)
        for (const std::string& line : kestrin::whoAndIntervalLines(measurementResult()))
            whoLines << QString::fromStdString(line);
    whoResults->setText(whoLines.join("\n"));
    // Formatted again: the handlers above may have changed the selection.
    showTrackResults(*ui, kestrin::formatTrackResults(trackingResult().tracks, measurementResult(),
                                                      selectedTrack));
    ui->aplicar1->setEnabled(changesPending);
    renderFrame();
}

void vPrincipal::renderFrame() {
    const std::vector<cv::Mat>& frames = storedFrames();
    if (frames.empty())
        return;
    const kestrin::TrackingResult& tracking = trackingResult();
    const int index = std::clamp(shownFrame, 0, static_cast<int>(frames.size()) - 1);
    static const std::vector<kestrin::Contour> noDetections;
    const auto& detections = index < static_cast<int>(tracking.frameContours.size())
                                 ? tracking.frameContours[static_cast<std::size_t>(index)]
                                 : noDetections;
    annotatedFrame =
        kestrin::drawOverlays(frames[static_cast<std::size_t>(index)], detections, index,
                              tracking.tracks, measurementResult().trackParameters,
                              overlayOptions(flags, appliedSettings(), video.fps, selectedTrack));
    // The region as it is being chosen, before Apply measures it.
    kestrin::drawRegionOfInterest(annotatedFrame, settings.roi);
    // Marked in the view only: the saved video draws the tracks as they are.
    kestrin::drawSelectionMark(annotatedFrame, tracking.tracks, measurementResult().trackParameters,
                               overlayOptions(flags, appliedSettings(), video.fps, selectedTrack),
                               index, viewer->geometry().scale);
    viewer->showPicture(kestrin::framePicture(annotatedFrame, video.width, video.height));
}

void vPrincipal::selectTrackAt(int x, int y) {
    if (storedFrames().empty())
        return;
    const int track = kestrin::trackNear(
        trackingResult().tracks, measurementResult().trackParameters,
        overlayOptions(flags, appliedSettings(), video.fps, selectedTrack), shownFrame,
        cv::Point2d(x, y), kTrackClickDistance, viewer->geometry().scale);
    if (track < 0 || track == selectedTrack)
        return;
    // Selected where it is: the selector's own handler would move to the end of the track.
    selectedTrack = track;
    {
        const QSignalBlocker quiet(ui->cellSelector);
        ui->cellSelector->setValue(track);
    }
    refreshResultsPanel();
}
