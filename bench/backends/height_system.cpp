/*
 * Produces the height systems the benchmark solves, either from synthetic discs or from a replayed
 * particle run. heightSystemOf runs the surface solver's classification and assembly on a mesh,
 * has a PardisoSolver convert the matrix, and copies the resulting one-based CSR arrays and
 * right-hand side into a CsrSystem. discMesh builds a flat triangulated disc, and
 * captureRunSystems steps the simulation and feeds the surface mesh of a membrane grid to
 * heightSystemOf at chosen steps.
 */
#include "bench/backends/height_system.h"

#include <algorithm>
#include <fstream>

#include "shell/particle_file.h"
#include "simulation/pbf.h"
#include "surface/membrance_grid.h"
#include "surface/pardiso_solver.h"
#include "surface/sparse_matrix.h"
#include "surface/surface_solver.h"
#include "tests/support/region_pipeline.h"

CsrSystem heightSystemOf(TriMesh& mesh, double spacing, const std::string& name) {
    SurfaceSolver solver(&mesh, std::vector<MeshVertexInfo>(mesh.n_vertices()), spacing);
    solver.classifyVertices();
    SparseMatrix matrix(solver.unknownCount, solver.unknownCount);
    CsrSystem s;
    s.name = name;
    solver.assembleSystem(matrix, s.b);
    PardisoSolver layer;
    // The layer is used only for its CSR conversion; its arrays are copied out before it goes out
    // of scope.
    layer.setMatrix(matrix);
    s.n = solver.unknownCount;
    s.ia = layer.ia;
    s.ja = layer.ja;
    s.a = layer.values;
    return s;
}

TriMesh discMesh(double radius) {
    const int n = 100;
    const double spacing = 2.0 / (n - 1.0);
    TriMesh mesh;
    std::vector<TriMesh::VertexHandle> handle(n * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = j * spacing - 1.0, y = i * spacing - 1.0;
            // Only lattice points strictly inside the radius get a vertex; the rest keep an
            // invalid handle. With spacing 2/99, the 100 points per axis run from -1 to 1.
            if (x * x + y * y < radius * radius)
                handle[i * n + j] = mesh.add_vertex(TriMesh::Point(x, y, 0.0));
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            const int c = i * n + j;
            const TriMesh::VertexHandle a = handle[c], b = handle[c + 1], d = handle[c + n + 1],
                                        e = handle[c + n];
            // Any cell with a corner outside is skipped, so only cells lying wholly inside are
            // split into two triangles.
            if (!a.is_valid() || !b.is_valid() || !d.is_valid() || !e.is_valid()) continue;
            mesh.add_face(a, b, d);
            mesh.add_face(a, d, e);
        }
    return mesh;
}

std::vector<CsrSystem> captureRunSystems(const std::string& dataDir, const std::vector<int>& steps,
                                         std::string& note) {
    std::vector<CsrSystem> systems;
    PBF pbf(nullptr);
    const std::string file = dataDir + "/Frame/PBF.txt";
    std::ifstream in(file);
    if (in) {
        readParticleState(pbf, in);
        note = "run from " + file;
    } else {
        note = "run from the PBF constructor's lattice (" + file + " not found)";
    }
    // Stepping runs up to the largest requested step, and a step is captured only if it is listed.
    // Duplicates therefore yield one system, results come in ascending step order, and an empty
    // list or steps below 1 capture nothing.
    const int last = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    for (int step = 1; step <= last; ++step) {
        pbf.step();
        if (std::find(steps.begin(), steps.end(), step) == steps.end()) continue;
        MembranceGrid grid(nullptr);
        buildRegionFromParticles(grid, pbf);
        systems.push_back(
            heightSystemOf(grid.surfaceMesh, grid.spacing, "run_step" + std::to_string(step)));
    }
    return systems;
}
