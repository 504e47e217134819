// Parameter choice, test samples, result tables, pictures and report of the window.
// Minimal stand-ins until these are built; the reference flows call them where they run.
#include "vPrincipal.h"

#include "ui_vPrincipal.h"

namespace subpop {

void vPrincipal::on_selectDefault() {
    selectDefaultParameters();
}

void vPrincipal::on_guardar_resultados() {}

void vPrincipal::on_aniadir_muestra_prueba() {}

void vPrincipal::on_borrar_muestra_prueba() {}

void vPrincipal::on_lista_currentIndexChanged(int) {}

void vPrincipal::on_listaR_currentIndexChanged(int valor) {
    state.currentReference = valor;
    fillReferenceCellTable();
    fillReferenceCountTable();
}

void vPrincipal::on_clusterSelector_currentIndexChanged(int valor) {
    state.currentCluster = valor;
    const auto& sizes = state.clustering.clusterSize;
    const bool valid = valor >= 0 && valor < static_cast<int>(sizes.size());
    ui->conteoCluster->setText(state.pool.totalCells < 2 || !valid ? QString("-")
                                                                   : QString::number(sizes[valor]));
    fillClusterCellTable();
    fillClusterStatsTable();
}

void vPrincipal::selectDefaultParameters() {}
void vPrincipal::classifyTestSamples() {}
void vPrincipal::fillClusterCellTable() {}
void vPrincipal::fillClusterStatsTable() {}
void vPrincipal::fillReferenceCellTable() {}
void vPrincipal::fillReferenceCountTable() {}
void vPrincipal::fillTestCellTable() {}
void vPrincipal::fillTestCountTable() {}
void vPrincipal::drawDendrogram() {}
void vPrincipal::drawSilhouettePlot() {}

} // namespace subpop
