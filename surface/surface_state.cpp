/*
 * Holds the surface's process-wide state; the history and index array are function-local statics,
 * so each is built at its first call.
 */
#include "surface/surface_state.h"

namespace surfaceState {

bool firstUpdate = true;

FrozenRotation frozenRotation;

AverageHistory& averageHistory() {
    static AverageHistory history;
    return history;
}

std::vector<uint32_t>& surfaceIndices() {
    static std::vector<uint32_t> indices;
    return indices;
}

void resetForTests() {
    firstUpdate = true;
    averageHistory() = AverageHistory();
    // Swapping with an empty vector drops the capacity too.
    std::vector<uint32_t>().swap(surfaceIndices());
    frozenRotation = FrozenRotation();
}

}  // namespace surfaceState
