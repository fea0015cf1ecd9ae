#include <algorithm>

#include "surface/membrance_grid.h"

namespace {

// 0.001f and 0.999f widened to double: the crossing point is kept a thousandth of
// an edge away from both grid vertices in single-precision steps on purpose, so
// the limits must not be "tidied" into the double literals.
const double kLowerLimit = static_cast<double>(0.001f);
const double kUpperLimit = static_cast<double>(0.999f);

}  // namespace

void MembranceGrid::traceContours() {
    // The array kernel numbers halfedges 2e and 2e + 1 for edge e and stores the
    // property values contiguously, so the walk works on indices and touches the
    // flags through their vector instead of going through handle lookups.
    std::vector<int32_t>& visited = gridMesh.property(edgeVisited).data_vector();
    std::fill(visited.begin(), visited.end(), 0);
    contours.clear();

    const GridVertex* values = gridVertices.data();
    const double iso = isoValue;
    auto value = [&](OpenMesh::VertexHandle v) { return values[v.idx()].value; };

    // Crossing point of a halfedge running from an above vertex U to a below one L,
    // measured from L; value(U) >= iso > value(L) keeps the denominator positive.
    auto crossingPoint = [&](OpenMesh::HalfedgeHandle h) {
        const OpenMesh::VertexHandle upper = gridMesh.from_vertex_handle(h);
        const OpenMesh::VertexHandle lower = gridMesh.to_vertex_handle(h);
        double l = (iso - value(lower)) / (value(upper) - value(lower));
        if (l < kLowerLimit)
            l = kLowerLimit;
        else if (l > kUpperLimit)
            l = kUpperLimit;
        return gridMesh.point(lower) * (1.0 - l) + gridMesh.point(upper) * l;
    };

    const int edgeCount = static_cast<int>(gridMesh.n_edges());
    for (int e = 0; e < edgeCount; ++e) {
        if (visited[e] == 1) continue;
        visited[e] = 1;

        const OpenMesh::HalfedgeHandle first(2 * e);
        const OpenMesh::HalfedgeHandle second(2 * e + 1);
        const double fromFirst = value(gridMesh.from_vertex_handle(first));
        const double toFirst = value(gridMesh.to_vertex_handle(first));
        // Asymmetric on purpose: the second halfedge needs its start strictly above,
        // so an edge whose upper end sits exactly at the iso value starts a contour
        // only through its first halfedge; the walk still passes it either way.
        OpenMesh::HalfedgeHandle h;
        if (fromFirst >= iso && toFirst < iso)
            h = first;
        else if (toFirst > iso && fromFirst < iso)
            h = second;
        else
            continue;

        contours.emplace_back();
        Contour& contour = contours.back();
        contour.push_back(crossingPoint(h));

        // The liquid's wall and the kernel radius keep the outer ring at density 0,
        // so no crossing lies on the grid's border; should one ever do, the line
        // runs off the grid there and the contour ends instead of following a
        // halfedge that has no triangle.
        while (gridMesh.face_handle(h).is_valid()) {
            const OpenMesh::HalfedgeHandle next = gridMesh.next_halfedge_handle(h);
            const OpenMesh::HalfedgeHandle exit = value(gridMesh.to_vertex_handle(next)) >= iso
                                                      ? next
                                                      : gridMesh.prev_halfedge_handle(h);
            h = gridMesh.opposite_halfedge_handle(exit);
            const int edge = h.idx() >> 1;
            if (edge == e) break;
            visited[edge] = 1;
            contour.push_back(crossingPoint(h));
        }
    }
}

void MembranceGrid::classifyGridVertices() {
    std::fill(vertexInfo.begin(), vertexInfo.end(), GridVertexInfo{-1, -1});
    insideVertices.clear();

    const int32_t n = gridSize;
    const double iso = isoValue;
    const GridVertex* values = gridVertices.data();
    int32_t count = 0;
    // The outer ring is never visited, so every neighbour read below is on the grid.
    for (int32_t i = 1; i <= n - 2; ++i) {
        for (int32_t j = 1; j <= n - 2; ++j) {
            const int32_t v = i * n + j;
            if (values[v].value < iso) continue;
            insideVertices.push_back(v);
            GridVertexInfo& info = vertexInfo[v];
            info.meshIndex = count++;
            info.type = 1;
            for (int32_t o : neighbourOffsets) {
                if (values[v + o].value < iso) {
                    info.type = 2;
                    break;
                }
            }
        }
    }
}
