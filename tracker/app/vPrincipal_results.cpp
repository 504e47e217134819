// The results panel, the frame view and track editing of the main window.

#include "vPrincipal.h"

#include "ui_vPrincipal.h"

#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPixmap>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// The last valid index of a list of `count` items, 0 for an empty list.
int lastIndex(int count) {
    return count >= 2 ? count - 1 : 0;
}

} // namespace

void vPrincipal::on_guardar_resultados() {
    dialogs.message(tr("Saving results is not available in this version of Kestrin"));
}

// ---- Frame browsing: the slider and the spin box always show the same frame.

void vPrincipal::on_spinBox_valueChanged(int valor) {
    shownFrame = valor;
    ui->horizontalSlider->setValue(valor);
    if (!frames.empty())
        renderFrame();
}

void vPrincipal::on_horizontalSlider_valueChanged(int valor) {
    shownFrame = valor;
    ui->spinBox->setValue(valor);
    if (!frames.empty())
        renderFrame();
}

// ---- Track selection, individual mode, class filters and deletion

void vPrincipal::on_cellSelector_valueChanged(int valor) {
    selectedTrack = valor;
    const auto& tracks = tracking.tracks;
    if (!tracks.empty() && valor >= 0 && valor < static_cast<int>(tracks.size())) {
        const int last = tracks[static_cast<size_t>(valor)].lastFrame - 1;
        shownFrame = std::clamp(last, 0, lastIndex(static_cast<int>(frames.size())));
    }
    refreshResultsPanel();
}

void vPrincipal::on_showindividual_clicked(bool estado) {
    flags.showIndividual = estado;
    if (estado) {
        flags.showStatic = flags.showLow = flags.showMid = flags.showRapid = true;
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
    auto& tracks = tracking.tracks;
    if (tracks.empty() || selectedTrack < 0 || selectedTrack >= static_cast<int>(tracks.size()))
        return;
    tracks.erase(tracks.begin() + selectedTrack);
    ui->cellSelector->setMaximum(lastIndex(static_cast<int>(tracks.size())));
    if (selectedTrack > 0)
        --selectedTrack;
    ui->cellSelector->setValue(selectedTrack);
    if (flags.showIndividual && !tracks.empty()) {
        const int last = tracks[static_cast<size_t>(selectedTrack)].lastFrame;
        shownFrame = std::clamp(last, 0, lastIndex(static_cast<int>(frames.size())));
    }
    measurement = kestrin::measureTracks(tracks, measurementInput());
    refreshResultsPanel();
}

// ---- Region of interest: stored at once, applied to the tracks at the next analysis.

void vPrincipal::on_xmin_valueChanged(int valor) {
    settings.roi.xmin = valor;
    renderFrame();
    ui->xmin->setMaximum(settings.roi.xmax - 1);
    ui->xmax->setMinimum(settings.roi.xmin + 1);
    ui->xinicial->setText(QString::number(valor));
    enableApply();
}

void vPrincipal::on_xmax_valueChanged(int valor) {
    settings.roi.xmax = valor;
    ui->xmin->setMaximum(valor - 1);
    ui->xmax->setMinimum(settings.roi.xmin + 1);
    renderFrame();
    ui->xfinal->setText(QString::number(valor));
    enableApply();
}

void vPrincipal::on_ymin_valueChanged(int valor) {
    settings.roi.ymin = valor;
    ui->ymin->setMaximum(settings.roi.ymax - 1);
    ui->ymax->setMinimum(settings.roi.ymin + 1);
    renderFrame();
    ui->yinicial->setText(QString::number(valor));
    enableApply();
}

void vPrincipal::on_ymax_valueChanged(int valor) {
    settings.roi.ymax = valor;
    ui->ymin->setMaximum(valor - 1);
    ui->ymax->setMinimum(settings.roi.ymin + 1);
    renderFrame();
    ui->yfinal->setText(QString::number(valor));
    enableApply();
}

// ---- Refresh and drawing

void vPrincipal::refreshResultsPanel() {
    for (QWidget* page : {ui->Settings, ui->Resultados, ui->Save, ui->Clustering, ui->About})
        page->setEnabled(hasResults);
    ui->grupoResultadosGlobales->setEnabled(hasResults);
    ui->grupoResultadosIndividuales->setEnabled(flags.showIndividual);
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

    const int lastFrame = lastIndex(static_cast<int>(frames.size()));
    ui->spinBox->setMaximum(lastFrame);
    ui->spinBox->setValue(shownFrame);
    ui->horizontalSlider->setMaximum(lastFrame);
    ui->horizontalSlider->setValue(shownFrame);

    const int trackCount = static_cast<int>(tracking.tracks.size());
    ui->cellSelector->setMaximum(lastIndex(trackCount));
    ui->cellSelector->setValue(selectedTrack);

    ui->initialframe->setValue(settings.initialFrame);
    ui->initialframe->setMaximum(std::max(video.frameCount - settings.minTrackLength, 0));
    showInitialFrameLabels();

    const bool hasTrack = selectedTrack >= 0 && selectedTrack < trackCount;
    ui->cellId->setText(
        hasTrack ? QString::number(tracking.tracks[static_cast<size_t>(selectedTrack)].label)
                 : QString("-"));

    // Each bound is read afresh, since the handlers of the earlier sliders move them.
    const kestrin::RegionOfInterest& roi = settings.roi;
    ui->xmin->setMinimum(0);
    ui->xmin->setMaximum(roi.xmax - 1);
    ui->xmin->setValue(roi.xmin);
    ui->xmax->setMinimum(roi.xmin + 1);
    ui->xmax->setMaximum(video.width - 1);
    ui->xmax->setValue(roi.xmax);
    ui->ymin->setMinimum(0);
    ui->ymin->setMaximum(roi.ymax - 1);
    ui->ymin->setValue(roi.ymin);
    ui->ymax->setMinimum(roi.ymin + 1);
    ui->ymax->setMaximum(video.height - 1);
    ui->ymax->setValue(roi.ymax);
    ui->xinicial->setText(QString::number(roi.xmin));
    ui->yinicial->setText(QString::number(roi.ymin));
    ui->xfinal->setText(QString::number(roi.xmax));
    ui->yfinal->setText(QString::number(roi.ymax));

    renderFrame();
}

void vPrincipal::renderFrame() {
    if (frames.empty())
        return;
    const int index = std::clamp(shownFrame, 0, static_cast<int>(frames.size()) - 1);
    annotatedFrame = frames[static_cast<size_t>(index)].clone();
    const kestrin::RegionOfInterest& roi = settings.roi;
    cv::rectangle(annotatedFrame, cv::Point(roi.xmin, roi.ymin), cv::Point(roi.xmax, roi.ymax),
                  cv::Scalar(0, 0, 0), 1, cv::LINE_8);
    const QImage image(annotatedFrame.data, annotatedFrame.cols, annotatedFrame.rows,
                       static_cast<int>(annotatedFrame.step), QImage::Format_RGB888);
    pixmapItem->setPixmap(QPixmap::fromImage(image.rgbSwapped()));
}
