#include "classification.h"

// Placeholder until classification lands.
namespace kestrin {
const char* displayName(MotilityClass) { return "Static"; }
MotilityClass classify(float, const ClassLimits&) { return MotilityClass::Static; }
Measurement measureTracks(const std::vector<Track>&, const MeasurementInput&) { return {}; }
} // namespace kestrin
