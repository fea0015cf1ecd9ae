// OpenMesh's property arrays grow by pushing a default point whose constructor
// leaves it unset on purpose; GCC flags that inside the library's own header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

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
    std::vector<uint32_t>().swap(surfaceIndices());
    frozenRotation = FrozenRotation();
}

}  // namespace surfaceState
