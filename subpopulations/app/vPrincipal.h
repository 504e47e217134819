#pragma once

#include "analyser_state.h"
#include "dialogs.h"
#include "test_classification.h"

#include <QImage>
#include <QMainWindow>

#include <array>
#include <memory>

class QCheckBox;
class QGraphicsPixmapItem;
class QGraphicsScene;

namespace Ui {
class vPrincipal;
}

namespace subpop {

// The analyser's main window: owns every sample and result, runs the reference flows
// (add, remove, apply) in their fixed order and shows the results.
class vPrincipal : public QMainWindow {
    Q_OBJECT

public:
    explicit vPrincipal(Dialogs dialogs = standardDialogs(), QWidget* parent = nullptr);
    ~vPrincipal() override;

    const AnalyserState& analyserState() const { return state; }
    const TestSide& testSide() const { return tests; }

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
    // Reference flows (vPrincipal.cpp).
    void clusterNewPool();
    void clusterReference();
    void copyParameterMask();
    void refreshCounters();
    void reportReferenceReadFailure(ReadResult result);
    void showStatus(const QString& text);
    std::array<QCheckBox*, kParameterCount> parameterBoxes() const;

    // Parameter choice, test samples, tables, pictures and report (vPrincipal_results.cpp).
    void selectDefaultParameters();
    void classifyTestSamples();
    void fillClusterCellTable();
    void fillClusterStatsTable();
    void fillReferenceCellTable();
    void fillReferenceCountTable();
    void fillTestCellTable();
    void fillTestCountTable();
    void drawDendrogram();
    void drawSilhouettePlot();

    std::unique_ptr<Ui::vPrincipal> ui;
    Dialogs dialogs;
    AnalyserState state;
    TestSide tests;
    QImage dendrogramPicture;                      // the last dendrogram drawn
    QImage silhouettePicture;                      // the last silhouette plot drawn
    QGraphicsScene* dendrogramScene = nullptr;     // owned by the window
    QGraphicsScene* silhouetteScene = nullptr;     // owned by the window
    QGraphicsPixmapItem* dendrogramItem = nullptr; // owned by dendrogramScene
    QGraphicsPixmapItem* silhouetteItem = nullptr; // owned by silhouetteScene
};

} // namespace subpop
