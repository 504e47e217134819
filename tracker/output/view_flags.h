#pragma once

namespace kestrin {

// The frame view's display switches.
struct ViewFlags {
    bool showDetection = true;
    bool showLabels = true;
    bool showPaths = true;
    bool showStatic = true;
    bool showLow = true;
    bool showMid = true;
    bool showRapid = true;
    bool showIndividual = false;
};

} // namespace kestrin
