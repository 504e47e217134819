#pragma once

#include "analyser_state.h"
#include "sample.h"
#include "test_classification.h"

#include <functional>
#include <optional>

namespace subpop {

// The points of a flow at which a window shows a status text or refreshes a display. Each
// is reported before the work it names, or after the step it says is done.
enum class FlowStage {
    DeletingSample,      // a reference or test sample is removed next
    SelectingParameters, // the pool changed: normalisation and the default choice follow
    ProposingParameters, // the default choice runs (only for a pool of at least two cells)
    ParametersProposed,  // the default choice is made: proposedParameters() holds it
    Clustering,          // the clustering runs next, on state().parameterMask
    Clustered,           // the new partition is made, cluster 0 shown (the add and remove
                         // flows show cluster 0 again once this stage has been handled)
    ClassifyingTests,    // the reference side is final; the test samples are classified next
    TestSampleAdded,     // the new test sample is classified, appended and current
    TestSampleRemoved,   // the test sample is erased; the others are classified next
    Finished,            // every test sample is classified: the flow is done
};
using FlowStageCallback = std::function<void(FlowStage)>;

// The analyser's flows without widgets: the reference and test sides and the one order in
// which adding and removing samples and applying a parameter choice run the engine. The
// order is fixed because later steps read what earlier ones wrote and because prototypes
// draw from rand(): the same calls in the same order give the same report. The window and
// the command-line tool both drive their analysis through this class.
//
// `checked` is the parameter choice as the user left it (the eight check boxes); the
// add and remove flows replace it by the default choice when the pool has at least two
// cells. `cutSliderValue` is the cut in ten-thousandths of the top merge level.
class AnalyserSession {
public:
    const AnalyserState& state() const { return state_; }
    const TestSide& tests() const { return tests_; }
    // The choice of the last proposeParameters(); nothing when it gave none.
    const std::optional<ParameterMask>& proposedParameters() const { return proposal_; }

    // Appends a loaded reference sample: pool, normalise, propose parameters, cluster, show
    // the new sample, classify the test samples.
    void addReference(Sample sample, const ParameterMask& checked, int cutSliderValue,
                      const FlowStageCallback& onStage = {});
    // The add flow for several samples, for a caller that clusters once afterwards with
    // applyClustering: each sample is appended, pooled and normalised in order as
    // addReference does (so the prototypes draw the same numbers from rand()), but only the
    // last pool gets a default choice, since each choice replaces the one before, and
    // nothing is clustered or classified. Returns the parameters addReference would have
    // left checked; applyClustering on them gives the partition the adds would have given,
    // since a partition depends only on the pool, its normalisation, the parameters and
    // the cut.
    ParameterMask addReferencesUnclustered(std::vector<Sample> samples,
                                           const ParameterMask& checked,
                                           const FlowStageCallback& onStage = {});
    // The same after removing reference sample `index`; the one shown afterwards is the one
    // now at that position, the new last one, or none (-1). False, with nothing reported or
    // changed, when `index` is no reference sample.
    bool removeReference(int index, const ParameterMask& checked, int cutSliderValue,
                         const FlowStageCallback& onStage = {});
    // Clusters again on `mask` at the cut, without normalising or proposing, and classifies
    // the test samples. Without a reference sample the partition has no cluster.
    void applyClustering(const ParameterMask& mask, int cutSliderValue,
                         const FlowStageCallback& onStage = {});
    // The default choice for the current pool; nothing, with nothing reported, for a pool of
    // fewer than two cells. Changes neither the mask nor the partition.
    std::optional<ParameterMask> proposeParameters(const FlowStageCallback& onStage = {});

    // Appends a loaded test sample (normalised at its loading time), makes it the one shown
    // and classifies every test sample.
    void addTest(Sample sample, const FlowStageCallback& onStage = {});
    // The test side addTest leaves after each sample in turn, each sample classified once.
    void addTests(std::vector<Sample> samples, const FlowStageCallback& onStage = {});
    // Erases test sample `index`; the one shown afterwards follows the same rule as for the
    // reference samples. False, with nothing reported or changed, for an invalid index.
    bool removeTest(int index, const FlowStageCallback& onStage = {});

    // What the displays show; nothing is computed.
    void showReference(int index) { state_.currentReference = index; }
    void showCluster(int index) { state_.currentCluster = index; }
    void showTest(int index) { tests_.currentTest = index; }
    // Moves the cut line only: the partition changes at the next applyClustering.
    void moveCut(int cutSliderValue);

private:
    void appendToPool(Sample sample);
    void normalisePool(const FlowStageCallback& onStage);
    void clusterNewPool(const ParameterMask& checked, int cutSliderValue,
                        const FlowStageCallback& onStage);
    void cluster(const ParameterMask& mask, int cutSliderValue, const FlowStageCallback& onStage);
    void classifyTests(const FlowStageCallback& onStage);

    AnalyserState state_;
    TestSide tests_;
    std::optional<ParameterMask> proposal_;
};

} // namespace subpop
