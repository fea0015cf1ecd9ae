#include "surface/average_over_time.h"

// Placeholder stage; the owner of this file replaces it.
AverageHistory& averageHistory() {
    static AverageHistory history;
    return history;
}
void MembranceGrid::averageOverTime() {}
