#include "surface/membrance_grid.h"

// Placeholder stages; the owner of this file replaces them.
void MembranceGrid::traceContours() {}
void MembranceGrid::classifyGridVertices() {}
