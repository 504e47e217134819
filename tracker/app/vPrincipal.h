#pragma once

#include "calibration_guards.h"
#include "classification.h"
#include "dialogs.h"
#include "frames.h"
#include "memory_check.h"
#include "sample_book.h"
#include "save_results.h"
#include "tracker_session.h"
#include "tracker_settings.h"
#include "tracking.h"
#include "view_flags.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AnalyserProcess;
class FrameViewer;
class QLabel;
class QComboBox;
class QListWidget;
class QMenu;
class QSettings;
class QProgressBar;
class QPushButton;

namespace Ui {
class vPrincipal;
}

// The video named on the command line ("Kestrin VIDEO"): the one argument after the
// program's name that is not an option; empty otherwise.
QString videoArgument(const QStringList& arguments);

// The tracker's main window: owns the settings, the open video, the stored frames and
// the analysis, routes every user action and runs the load and apply flows.
class vPrincipal : public QMainWindow {
    Q_OBJECT

public:
    // programFolder is where the subpopulation program, the about document and the icon
    // are looked up: the tracker's own folder unless a test gives another.
    explicit vPrincipal(Dialogs dialogs = standardDialogs(),
                        QString programFolder = QCoreApplication::applicationDirPath(),
                        QWidget* parent = nullptr);
    ~vPrincipal() override;

    // Opens the video at `path` and analyses it, as Load Video does once its dialog is answered:
    // a file that is refused leaves the earlier video and its results as they were.
    void openVideo(const QString& path);

    // Where the window remembers what outlives it (the recent videos, and the settings of each
    // microscope as last applied); none: nothing is kept. The recent videos are shown and the
    // last microscope's settings are set at once.
    void rememberIn(std::unique_ptr<QSettings> store);

    // Read-only views of the window state: the settings as the controls stand, and the last
    // analysis (frames, tracks, measurement, warnings) as it was made.
    const kestrin::TrackerSettings& trackerSettings() const { return settings; }
    const kestrin::ViewFlags& viewFlags() const { return flags; }
    const kestrin::VideoInfo& videoInfo() const { return video; }
    const std::vector<cv::Mat>& storedFrames() const;
    int shownFrameIndex() const { return shownFrame; }
    int selectedTrackIndex() const { return selectedTrack; }
    bool hasAnalysisResults() const { return hasResults; }
    const kestrin::TrackingResult& trackingResult() const;
    const kestrin::Measurement& measurementResult() const;
    const std::vector<kestrin::CalibrationWarning>& calibrationWarnings() const;
    // Whether a setting changed since the shown results were made.
    bool resultsOutOfDate() const { return session.resultsOutOfDate(); }

    // What the load flow takes as the memory available (availableMemoryBytes unless replaced,
    // so that a test can make a video too large for it).
    void setAvailableMemory(std::function<std::optional<std::uint64_t>()> probe) {
        availableMemory = std::move(probe);
    }

private slots:
    // Connected by name when the form is built.
    void on_spinBox_valueChanged(int valor);
    void on_horizontalSlider_valueChanged(int valor);
    void on_cellSelector_valueChanged(int valor);
    void on_showdetection_clicked(bool estado);
    void on_showlabels_clicked(bool estado);
    void on_showtrajectories_clicked(bool estado);
    void on_invertircontraste_clicked(bool estado);
    void on_subpixel_clicked(bool estado);
    void on_headAreaMin_valueChanged(double valor);
    void on_headAreaMax_valueChanged(double valor);
    void on_showstatic_clicked(bool estado);
    void on_showlow_clicked(bool estado);
    void on_showmid_clicked(bool estado);
    void on_showrapid_clicked(bool estado);
    void on_showindividual_clicked(bool estado);
    void on_radiostrel_valueChanged(int valor);
    void on_umbralbinarizacion_valueChanged(int valor);
    void on_initialframe_valueChanged(int valor);
    void on_val_objetivo_valueChanged(int valor);
    void on_val_arista_valueChanged(int valor);
    void on_val_depth_valueChanged(double valor);
    void on_infoadicional_textChanged();
    void on_xmin_valueChanged(int valor);
    void on_xmax_valueChanged(int valor);
    void on_ymin_valueChanged(int valor);
    void on_ymax_valueChanged(int valor);

protected:
    // Closing while an analysis runs cancels it; the window closes once it has stopped.
    void closeEvent(QCloseEvent* event) override;
    // One video file dropped on the window is opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Button handlers whose names do not follow the by-name rule; the constructor connects
    // them to clicked(). Kept out of the slot list so that the by-name pass does not warn.
    void on_cargar_archivo();
    void on_guardar_resultados();
    // Asks for a folder and saves there what Save writes beside the video.
    void on_save_to();
    // Saves the chosen files under the names that `base` gives them (resultFileNames), and
    // says so or names the files that could not be written.
    void saveResultsAt(const std::string& base);
    void on_exportar_pdf();
    void on_aplicar_ajustes1();
    void on_borrar_trayecto();
    void on_undo_delete();
    void on_acerca_de();
    void on_continuar2();
    // Saves the field as Save does and adds it to a sample of the video's folder.
    void on_add_to_sample();
    void on_remove_sample_field();
    // The fields of the sample last added to, its pooled cells and whether they are enough.
    void showSample();
    // The recent videos' menu from the store, and the store with `opened` first.
    void showRecentVideos();
    void rememberVideo(const QString& opened);
    // The applied settings of the microscope chosen, and a microscope's settings into the
    // controls (through their handlers, as if typed).
    void rememberMicroscopeSettings();
    void recallMicroscope(const QString& name);

    enum class AnalysisEnd { Done, Refused, Cancelled };
    // Frames -> tracks -> measurements of `of`, read from `from`, with the settings as they
    // stand, while the progress bar and Cancel show and the rest of the window waits. Refused,
    // after saying why, when the frames do not fit the memory an analysis may take; Cancelled
    // with the earlier results as they were.
    AnalysisEnd runAnalysis(kestrin::VideoSource& from, const kestrin::VideoInfo& of);
    // The settings the shown results were made with; the current ones before any analysis.
    const kestrin::TrackerSettings& appliedSettings() const;
    // The settings page as Apply reads it: r and the threshold as their sliders stored them.
    kestrin::SettingsChoices settingsChoices() const;
    // Brings the result widgets, the frame, track, initial-frame and region controls and
    // the enabled pages in line with the state, then redraws the current frame.
    void refreshResultsPanel();
    void renderFrame();
    // A click on the frame selects the track nearest to it (in individual mode also one that is
    // not drawn), if one is that near.
    void selectTrackAt(int x, int y);
    void showInitialFrameLabels();
    void showCalibrationWarnings();
    // Whether the results are out of date, or which settings a new video kept.
    void showSessionNotice();
    void showVideoPath();
    void enableApply();

    std::unique_ptr<Ui::vPrincipal> ui;
    Dialogs dialogs;
    std::function<std::optional<std::uint64_t>()> availableMemory = kestrin::availableMemoryBytes;
    QString programFolder;
    FrameViewer* viewer = nullptr;       // owned by the window
    AnalyserProcess* analyser = nullptr; // owned by the window; left running when it closes
    QString savedDataFile; // the data file last saved, which Continue hands to the analyser
    // Where the results of which video were saved last: saving them there again asks nothing.
    std::string savedResultsOf, savedResultsAt;
    kestrin::ResultFileChoice chosenFiles() const;
    QLabel* warningsLabel = nullptr; // in the status bar, owned by it
    QLabel* sessionNotice = nullptr; // on the settings page, owned by it
    QWidget* analysisBar = nullptr;  // the progress bar and Cancel, in the status bar
    QProgressBar* analysisProgress = nullptr;
    QPushButton* cancelAnalysis = nullptr;
    kestrin::AnalysisCancel* runningAnalysis = nullptr; // while an analysis runs
    bool closeWhenStopped = false;
    std::unique_ptr<QSettings> remembered;
    QMenu* recentVideos = nullptr;       // under the Recent button beside Load Video
    QComboBox* microscope = nullptr;     // on the settings page, owned by it
    QPushButton* undoDelete = nullptr;   // beside Delete cell, owned by its group
    QLabel* whoResults = nullptr;        // in the global results, owned by them
    QListWidget* sampleFields = nullptr; // on the save page, owned by it
    QLabel* sampleState = nullptr;
    QPushButton* removeSampleField = nullptr;
    kestrin::batch::SampleBook samples;
    std::string shownSampleFolder, shownSampleId; // the sample shown on the save page

    kestrin::TrackerSession session;
    kestrin::TrackerSettings& settings = session.settings(); // what the controls store
    kestrin::ViewFlags flags;
    kestrin::VideoInfo video;
    kestrin::VideoSource capture;
    int shownFrame = 0;
    int selectedTrack = 0;
    bool hasResults = false;
    bool settingsKept = false; // the loaded video kept settings other than the defaults
    cv::Mat annotatedFrame;    // the last drawn picture of the shown frame
};
