/*
 * Runs the reference and test sides through one fixed sequence: change the pool, normalise it,
 * propose parameters, cluster, then classify the test samples. Each step writes its result into
 * the shared state, where the next one reads it, so the steps can't be reordered. Changing the
 * reference samples runs the whole sequence, while a new parameter choice enters at clustering and
 * a change of test samples touches only the test side. Stages are reported synchronously between
 * the steps, so a handler sees the state exactly as far as it has been built.
 */
#include "analyser_session.h"

#include "clustering.h"
#include "normalisation.h"
#include "parameter_selection.h"
#include "reference_pool.h"

#include <algorithm>
#include <utility>

namespace subpop {

namespace {

void report(const FlowStageCallback& onStage, FlowStage stage) {
    // Callers may leave the callback out, and calling an empty std::function would throw.
    if (onStage)
        onStage(stage);
}

// The combo box rule: after removing the shown entry the one now at its position is shown,
// else the new last one, else none.
int shownAfterRemoval(int removed, int remaining) {
    // Removing entry 2 of 3 leaves 2, so min(2, 1) shows entry 1; removing the only entry gives
    // min(0, -1) = -1, which stands for none.
    return std::min(removed, remaining - 1);
}

} // namespace

void AnalyserSession::addReference(Sample sample, const ParameterMask& checked, int cutSliderValue,
                                   const FlowStageCallback& onStage) {
    appendToPool(std::move(sample));
    clusterNewPool(checked, cutSliderValue, onStage);
    // Set only after clustering, so handlers of the earlier stages still see the previously shown
    // sample.
    state_.currentReference = state_.referenceCount - 1;
    classifyTests(onStage);
}

ParameterMask AnalyserSession::addReferencesUnclustered(std::vector<Sample> samples,
                                                        const ParameterMask& checked,
                                                        const FlowStageCallback& onStage) {
    for (Sample& sample : samples) {
        appendToPool(std::move(sample));
        // Normalising inside the loop matters: each result is an input to the next normalisation,
        // and each run draws from rand(), so a single run at the end would give different
        // prototypes.
        normalisePool(onStage);
        state_.currentReference = state_.referenceCount - 1;
    }
    // A pool only grows, so when the last one is too small for a choice every earlier one
    // was too, and `checked` stood throughout.
    return proposeParameters(onStage).value_or(checked);
}

bool AnalyserSession::removeReference(int index, const ParameterMask& checked, int cutSliderValue,
                                      const FlowStageCallback& onStage) {
    if (state_.referenceCount < 1 || index < 0 || index >= state_.referenceCount)
        return false;
    report(onStage, FlowStage::DeletingSample);
    state_.referenceSamples.erase(state_.referenceSamples.begin() + index);
    state_.referenceCount = static_cast<int>(state_.referenceSamples.size());
    // The pool is rebuilt from the remaining samples rather than having the removed cells cut out.
    state_.pool = rebuildPool(state_.referenceSamples);
    clusterNewPool(checked, cutSliderValue, onStage);
    state_.currentReference = shownAfterRemoval(index, state_.referenceCount);
    classifyTests(onStage);
    return true;
}

void AnalyserSession::applyClustering(const ParameterMask& mask, int cutSliderValue,
                                      const FlowStageCallback& onStage) {
    cluster(mask, cutSliderValue, onStage);
    classifyTests(onStage);
}

std::optional<ParameterMask> AnalyserSession::proposeParameters(const FlowStageCallback& onStage) {
    // Cleared before the size check, so that a pool of 0 or 1 cells doesn't leave the choice of an
    // earlier pool behind.
    proposal_.reset();
    if (state_.pool.totalCells <= 1)
        return std::nullopt;
    report(onStage, FlowStage::ProposingParameters);
    // Stored before ParametersProposed is reported, because handlers of that stage read it through
    // proposedParameters().
    proposal_ =
        selectDefaultParameters(state_.normalisation.clusterObjects, state_.pool.totalCells);
    report(onStage, FlowStage::ParametersProposed);
    return proposal_;
}

void AnalyserSession::addTest(Sample sample, const FlowStageCallback& onStage) {
    report(onStage, FlowStage::ClassifyingTests);
    addTestSample(tests_, std::move(sample), state_);
    report(onStage, FlowStage::TestSampleAdded);
    classifyTestSamples(tests_, state_);
    report(onStage, FlowStage::Finished);
}

void AnalyserSession::addTests(std::vector<Sample> samples, const FlowStageCallback& onStage) {
    if (samples.empty())
        return;
    report(onStage, FlowStage::ClassifyingTests);
    addTestSamples(tests_, std::move(samples), state_);
    report(onStage, FlowStage::Finished);
}

bool AnalyserSession::removeTest(int index, const FlowStageCallback& onStage) {
    if (tests_.testCount < 1 || index < 0 || index >= tests_.testCount)
        return false;
    report(onStage, FlowStage::DeletingSample);
    // The removal works on the current test sample, so `index` is made current first. The count
    // still includes that sample, hence testCount - 1 for the number remaining.
    tests_.currentTest = index;
    removeCurrentTestSample(tests_, shownAfterRemoval(index, tests_.testCount - 1));
    report(onStage, FlowStage::TestSampleRemoved);
    classifyTests(onStage);
    return true;
}

void AnalyserSession::moveCut(int cutSliderValue) {
    state_.clustering.cutLevel = cutLevelFor(cutSliderValue, topMergeLevel(state_.clustering));
}

void AnalyserSession::appendToPool(Sample sample) {
    state_.referenceSamples.push_back(std::move(sample));
    state_.referenceCount = static_cast<int>(state_.referenceSamples.size());
    state_.pool = rebuildPool(state_.referenceSamples);
}

// After the pool changed (prototypes draw from rand() here).
void AnalyserSession::normalisePool(const FlowStageCallback& onStage) {
    report(onStage, FlowStage::SelectingParameters);
    state_.normalisation = normalizeReference(state_.pool.pooledValues, state_.normalisation);
}

// After the pool changed: normalise, let the default choice replace the checked parameters,
// cluster and show the first cluster.
void AnalyserSession::clusterNewPool(const ParameterMask& checked, int cutSliderValue,
                                     const FlowStageCallback& onStage) {
    normalisePool(onStage);
    const std::optional<ParameterMask> proposal = proposeParameters(onStage);
    // Without a proposal, for a pool of fewer than two cells, the caller's checked parameters
    // stand.
    cluster(proposal.value_or(checked), cutSliderValue, onStage);
    // Repeated after cluster() because a handler of Clustered may have shown another cluster
    // meanwhile.
    state_.currentCluster = 0;
}

void AnalyserSession::cluster(const ParameterMask& mask, int cutSliderValue,
                              const FlowStageCallback& onStage) {
    // The mask is stored before the Clustering stage is reported, so handlers already see the
    // parameters about to be used.
    state_.parameterMask = mask;
    report(onStage, FlowStage::Clustering);
    state_.clustering = runClustering(state_.pool, state_.normalisation, state_.parameterMask,
                                      cutSliderValue, state_.clustering);
    state_.currentCluster = 0;
    report(onStage, FlowStage::Clustered);
}

void AnalyserSession::classifyTests(const FlowStageCallback& onStage) {
    report(onStage, FlowStage::ClassifyingTests);
    classifyTestSamples(tests_, state_);
    report(onStage, FlowStage::Finished);
}

} // namespace subpop
