#pragma once

#include "analyser_session.h"
#include "clustering.h"
#include "dialogs.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QGraphicsPixmapItem;
class QGraphicsScene;

namespace Ui {
class vPrincipal;
}

namespace subpop {

// The analyser's main window: owns the analysis session with every sample and result, starts
// its flows (add, remove, apply) and shows their stages and results.
class vPrincipal : public QMainWindow {
    Q_OBJECT

public:
    explicit vPrincipal(Dialogs dialogs = standardDialogs(), QWidget* parent = nullptr);
    ~vPrincipal() override;

    const AnalyserState& analyserState() const { return session.state(); }
    const TestSide& testSide() const { return session.tests(); }

    // A data file the tracker just saved, added as a reference sample as if the user had
    // chosen it.
    void addReferenceFromTracker(const QString& fileName);

private slots:
    void on_selectAll();
    void on_selectNone();
    void on_selectDefault();
    void on_aplicar_ajustes();
    void on_guardar_resultados();
    void on_aniadir_muestra_referencia();
    void on_aniadir_muestra_prueba();
    void on_borrar_muestra_referencia();
    void on_borrar_muestra_prueba();
    void on_discorte__valueChanged(int valor);
    void on_lista_currentIndexChanged(int valor);
    void on_listaR_currentIndexChanged(int valor);
    void on_clusterSelector_currentIndexChanged(int valor);

private:
    // The data files the user chose to add, in the order chosen; none when cancelled.
    QStringList chooseDataFiles();
    // The add flows for one file; false when the file was refused (the user was told why).
    bool addReferenceFile(const QString& fileName);
    bool addTestFile(const QString& fileName);

    // Reference flows and the displays of their stages (vPrincipal.cpp).
    void showStage(FlowStage stage);
    void refillClusterSelector();
    void refreshCounters();
    void reportReferenceReadFailure(ReadResult result);
    void showStatus(const QString& text);
    ParameterMask checkedParameters() const;
    void checkParameters(const ParameterMask& mask);
    std::array<QCheckBox*, kParameterCount> parameterBoxes() const;
    void showPendingCut();
    void setToolTips();

    // Test samples, tables, pictures and report (vPrincipal_results.cpp).
    void fillClusterCellTable();
    void fillClusterStatsTable();
    void fillReferenceCellTable();
    void fillReferenceCountTable();
    void fillTestCellTable();
    void fillTestCountTable();
    void drawDendrogram();
    // The width of the readable dendrogram's rows in the view as it is now.
    int dendrogramRowWidth() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void drawSilhouettePlot();

    std::unique_ptr<Ui::vPrincipal> ui;
    Dialogs dialogs;
    AnalyserSession session;
    // The cluster count at every slider position, for the hierarchy of the last clustering;
    // made when the slider first moves after it.
    std::optional<CutClusterCounts> cutCounts;
    QImage dendrogramPicture;                      // the last dendrogram drawn
    int shownRowWidth = 0;                         // its rows' width when it was drawn
    QImage silhouettePicture;                      // the last silhouette plot drawn
    QGraphicsScene* dendrogramScene = nullptr;     // owned by the window
    QGraphicsScene* silhouetteScene = nullptr;     // owned by the window
    QGraphicsPixmapItem* dendrogramItem = nullptr; // owned by dendrogramScene
    QGraphicsPixmapItem* silhouetteItem = nullptr; // owned by silhouetteScene
};

} // namespace subpop
