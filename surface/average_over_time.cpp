#include <limits>

#include "surface/membrance_grid.h"
#include "surface/mesh_exchange.h"
#include "surface/surface_state.h"

void MembranceGrid::averageOverTime() {
    AverageHistory& history = surfaceState::averageHistory();

    // The step's record: outside vertices at rest, inside vertices on the solved
    // surface. Surface vertex k is grid vertex insideVertices[k] (the region mesh
    // puts the inside grid vertices first, in this order).
    gridVertices = restVertices;
    for (size_t k = 0; k < insideVertices.size(); ++k)
        gridVertices[insideVertices[k]].pos = surfaceMesh.point(TriMesh::VertexHandle(int(k)));

    if (history.averageStepCount == 0) {
        history.pastVertices = gridVertices;
        history.pastInfo = vertexInfo;
        history.averageStepCount = 1;
        return;
    }
    if (history.averageStepCount == 1) {
        history.delayedVertices = gridVertices;
        history.delayedInfo = vertexInfo;
        history.delayedInside = insideVertices;
        history.delayedMesh = surfaceMesh;
        history.averageStepCount = 2;
        return;
    }

    history.currentVertices = gridVertices;
    history.currentInfo = vertexInfo;

    // The latest step is shown now, one step late, at the mean of its own position,
    // where it was shown one step earlier and where it is now; the neighbouring steps
    // count only where the vertex was inside in them. Sums in this order (delayed,
    // past, current), each component divided by the count in double.
    for (size_t k = 0; k < history.delayedInside.size(); ++k) {
        const int32_t v = history.delayedInside[k];
        OpenMesh::Vec3d s = history.delayedVertices[v].pos;
        int32_t c = 1;
        if (history.pastInfo[v].type >= 1) {
            s += history.pastVertices[v].pos;
            c = 2;
        }
        if (history.currentInfo[v].type >= 1) {
            s += history.currentVertices[v].pos;
            c = c + 1;
        }
        const double count = double(c);
        const OpenMesh::Vec3d m(s[0] / count, s[1] / count, s[2] / count);
        history.delayedVertices[v].pos = m;
        history.delayedMesh.point(TriMesh::VertexHandle(int(k))) = m;
    }

    // The shown record carries the means, so the next step averages recursively.
    history.pastVertices = history.delayedVertices;
    history.delayedVertices = history.currentVertices;
    history.pastInfo = history.delayedInfo;
    history.delayedInfo = history.currentInfo;

    exchangeMeshes(surfaceMesh, history.delayedMesh, history.exchangeSpare);

    history.delayedInside = insideVertices;
    // Only 0, 1 and "2 or more" matter; stopping at the top keeps the count defined
    // however long the program runs.
    if (history.averageStepCount < std::numeric_limits<int32_t>::max()) ++history.averageStepCount;
}
