#pragma once

namespace kestrin {

// The display switches of the frame view: which overlays and which tracks are drawn.
struct ViewFlags {
    bool showDetection = true; // detected outlines and the current outline of each track
    bool showLabels = true;    // track labels
    bool showPaths = true;     // recent path of each track
    bool showStatic = true;    // class filters
    bool showLow = true;
    bool showMid = true;
    bool showRapid = true;
    bool showIndividual = false; // only the selected track, with its whole path
};

} // namespace kestrin
