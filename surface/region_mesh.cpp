#include "surface/membrance_grid.h"

namespace {

// Horizontal edges keep the crossing a thousandth away from the grid vertices in
// single precision (0.001f and 0.999f widened), vertical edges in double. The two
// differ in the last digits on purpose; both must stay as they are.
const double kHorizontalLower = static_cast<double>(0.001f);
const double kHorizontalUpper = static_cast<double>(0.999f);
const double kVerticalLower = 0.001;
const double kVerticalUpper = 0.999;

// Exactly one end inside: types are -1 outside and 1 or 2 inside.
inline bool isCrossing(int32_t typeA, int32_t typeB) {
    return (typeA > 0 && typeB < 0) || (typeB > 0 && typeA < 0);
}

// Where the values of a and b reach the iso value, measured from a. The clamp is
// written so that a NaN lands on the lower limit: that needs both ends exactly at
// the iso value, which only an outer-ring vertex carrying density could give.
inline double crossingParameter(double iso, double valueA, double valueB, double lower,
                                double upper) {
    double t = (iso - valueA) / (valueB - valueA);
    if (!(t >= lower))
        t = lower;
    else if (t > upper)
        t = upper;
    return t;
}

// Marching-squares table. Symbols 0-3 are the corners c0 (lower left), c1, c2, c3
// counter-clockwise; 4-7 the crossings bottom, right, top, left. Every triangle is
// counter-clockwise seen from +z; the saddle cases 5 and 10 never join the inside
// corners across the cell.
enum : int8_t { C0, C1, C2, C3, Bottom, Right, Top, Left };

struct CellCase {
    int8_t triangleCount;
    int8_t triangles[3][3];
};

const CellCase kCases[16] = {
    {0, {}},
    {1, {{C0, Bottom, Left}}},
    {1, {{Bottom, C1, Right}}},
    {2, {{C0, C1, Right}, {C0, Right, Left}}},
    {1, {{Right, C2, Top}}},
    {2, {{C0, Bottom, Left}, {Right, C2, Top}}},
    {2, {{Bottom, C1, C2}, {Bottom, C2, Top}}},
    {3, {{C0, C1, Left}, {Left, C1, Top}, {Top, C1, C2}}},
    {1, {{Left, Top, C3}}},
    {2, {{C0, Bottom, Top}, {C0, Top, C3}}},
    {2, {{Bottom, C1, Right}, {Left, Top, C3}}},
    {3, {{C0, C1, Right}, {C0, Right, Top}, {C0, Top, C3}}},
    {2, {{Left, Right, C2}, {Left, C2, C3}}},
    {3, {{C0, Bottom, C3}, {Bottom, Right, C3}, {C3, Right, C2}}},
    {3, {{Bottom, C1, C2}, {Bottom, C2, Left}, {Left, C2, C3}}},
    {2, {{C0, C1, C2}, {C0, C2, C3}}},
};

}  // namespace

void MembranceGrid::buildSurfaceVertices() {
    const int32_t n = gridSize;
    surfaceMesh.clean();
    surfaceMesh.reserve(static_cast<size_t>(n) * n, 6 * static_cast<size_t>(n) * n,
                        2 * static_cast<size_t>(n) * n);

    for (int32_t v : insideVertices) surfaceMesh.add_vertex(gridVertices[v].pos);

    const GridVertexInfo* info = vertexInfo.data();
    const GridVertex* values = gridVertices.data();
    const GridVertex* rest = restVertices.data();
    const double iso = isoValue;
    int32_t counter = static_cast<int32_t>(insideVertices.size());

    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n - 1; ++j) {
            const int32_t a = i * n + j;
            const int32_t b = a + 1;
            if (!isCrossing(info[a].type, info[b].type)) continue;
            const double t = crossingParameter(iso, values[a].value, values[b].value,
                                               kHorizontalLower, kHorizontalUpper);
            surfaceMesh.add_vertex(rest[a].pos * (1.0 - t) + rest[b].pos * t);
            crossings.horizontal[j + (n - 1) * i].vertexIndex = counter++;
        }
    }
    for (int32_t i = 0; i < n - 1; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const int32_t a = i * n + j;
            const int32_t b = a + n;
            if (!isCrossing(info[a].type, info[b].type)) continue;
            const double t = crossingParameter(iso, values[a].value, values[b].value,
                                               kVerticalLower, kVerticalUpper);
            surfaceMesh.add_vertex(rest[a].pos * (1.0 - t) + rest[b].pos * t);
            crossings.vertical[i * n + j].vertexIndex = counter++;
        }
    }
}

void MembranceGrid::buildSurfaceFaces() {
    const int32_t n = gridSize;
    const GridVertexInfo* info = vertexInfo.data();
    const EdgeCrossing* horizontal = crossings.horizontal.data();
    const EdgeCrossing* vertical = crossings.vertical.data();

    // One list for every face, so adding a face allocates nothing of its own.
    std::vector<OpenMesh::VertexHandle> face;
    face.reserve(5);

    for (int32_t i = 0; i < n - 1; ++i) {
        for (int32_t j = 0; j < n - 1; ++j) {
            const int32_t c0 = i * n + j;
            const int32_t c1 = c0 + 1;
            const int32_t c2 = c0 + n + 1;
            const int32_t c3 = c0 + n;
            const int caseIndex = (info[c0].type > 0 ? 1 : 0) | (info[c1].type > 0 ? 2 : 0) |
                                  (info[c2].type > 0 ? 4 : 0) | (info[c3].type > 0 ? 8 : 0);
            const CellCase& cell = kCases[caseIndex];
            if (cell.triangleCount == 0) continue;

            // Only the entries this case uses are read: the others may hold indices
            // from an earlier step.
            auto vertexOf = [&](int8_t symbol) {
                switch (symbol) {
                    case C0:
                        return info[c0].meshIndex;
                    case C1:
                        return info[c1].meshIndex;
                    case C2:
                        return info[c2].meshIndex;
                    case C3:
                        return info[c3].meshIndex;
                    case Bottom:
                        return horizontal[(n - 1) * i + j].vertexIndex;
                    case Right:
                        return vertical[n * i + j + 1].vertexIndex;
                    case Top:
                        return horizontal[(n - 1) * (i + 1) + j].vertexIndex;
                    default:
                        return vertical[n * i + j].vertexIndex;
                }
            };
            for (int t = 0; t < cell.triangleCount; ++t) {
                face.clear();
                for (int8_t symbol : cell.triangles[t])
                    face.push_back(OpenMesh::VertexHandle(vertexOf(symbol)));
                surfaceMesh.add_face(face);
            }
        }
    }
}
