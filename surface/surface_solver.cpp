#include "surface/surface_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "surface/pardiso_solver.h"
#include "surface/sparse_matrix.h"

namespace {

using OpenMesh::HalfedgeHandle;
using OpenMesh::VertexHandle;

// Cotangent of the angle at corner c of the triangle (v, j, c), from its cosine in
// the stated order of operations. A corner whose cosine is undefined (a side of
// length 0) or exactly +-1 (an angle of 0 or 180 degrees) has no finite cotangent;
// the straight angle would otherwise give a finite -8e15 from tan(acos(-1)) and
// carry nearly all the weight to one neighbour.
double cornerCotangent(const TriMesh::Point& v, const TriMesh::Point& j, const TriMesh::Point& c) {
    const TriMesh::Point toV = v - c;
    const TriMesh::Point toJ = j - c;
    double cosine = OpenMesh::dot(toV, toJ) / toJ.norm() / toV.norm();
    if (cosine > 1.0)
        cosine = 1.0;
    else if (cosine < -1.0)
        cosine = -1.0;
    if (!(cosine > -1.0 && cosine < 1.0)) return std::numeric_limits<double>::infinity();
    return 1.0 / std::tan(std::acos(cosine));
}

}  // namespace

SurfaceSolver::SurfaceSolver(TriMesh* mesh, std::vector<MeshVertexInfo> info, double spacing)
    : mesh(mesh), info(std::move(info)), spacing(spacing) {}

bool SurfaceSolver::isBoundary(int vertex) const {
    const HalfedgeHandle h = mesh->halfedge_handle(VertexHandle(vertex));
    return !h.is_valid() || !mesh->face_handle(h).is_valid();
}

void SurfaceSolver::collectNeighbours(int vertex) {
    neighbourList.clear();
    const HalfedgeHandle h0 = mesh->halfedge_handle(VertexHandle(vertex));
    if (!h0.is_valid()) return;
    HalfedgeHandle h = h0;
    do {
        neighbourList.push_back(mesh->to_vertex_handle(h).idx());
        h = mesh->next_halfedge_handle(mesh->opposite_halfedge_handle(h));
    } while (h != h0);
}

void SurfaceSolver::classifyVertices() {
    const int count = static_cast<int>(mesh->n_vertices());
    // The creator sizes info; a mismatch must not index past its end.
    info.resize(count);
    std::vector<int> boundary;
    boundary.reserve(1000);
    int32_t counter = 0;
    for (int v = 0; v < count; ++v) {
        info[v].type = 3;
        if (isBoundary(v)) {
            boundary.push_back(v);
            info[v].type = 1;
        } else {
            info[v].unknownIndex = counter++;
        }
    }
    unknownCount = counter;
    for (int v : boundary) {
        collectNeighbours(v);
        for (int j : neighbourList)
            if (!isBoundary(j)) info[j].type = 2;
    }
}

void SurfaceSolver::cotangentWeights(int vertex, std::vector<double>& weights) {
    weights.clear();
    const HalfedgeHandle h0 = mesh->halfedge_handle(VertexHandle(vertex));
    if (!h0.is_valid()) return;
    const TriMesh::Point& pv = mesh->point(VertexHandle(vertex));
    double sum = 0.0;
    double magnitude = 0.0;
    bool finite = true;
    HalfedgeHandle h = h0;
    do {
        const HalfedgeHandle across = mesh->next_halfedge_handle(mesh->opposite_halfedge_handle(h));
        const TriMesh::Point& pj = mesh->point(mesh->to_vertex_handle(h));
        const TriMesh::Point& pk = mesh->point(mesh->to_vertex_handle(across));
        const TriMesh::Point& pm =
            mesh->point(mesh->to_vertex_handle(mesh->next_halfedge_handle(h)));
        const double w = cornerCotangent(pv, pj, pk) + cornerCotangent(pv, pj, pm);
        finite = finite && std::isfinite(w);
        weights.push_back(w);
        sum += w;
        magnitude += std::abs(w);
        h = across;
    } while (h != h0);

    // A sum lost in the rounding of its terms (or exactly 0) would blow the
    // normalised weights up into noise; the neighbours are then weighted alike.
    const bool usableSum = std::isfinite(sum) && std::abs(sum) > 1e-12 * magnitude;
    if (!finite || !usableSum) {
        std::fill(weights.begin(), weights.end(), 1.0 / static_cast<double>(weights.size()));
        return;
    }
    for (double& w : weights) w /= sum;
}

void SurfaceSolver::assembleSystem(SparseMatrix& matrix, std::vector<double>& rhs) {
    const double t = std::tan(contactAngle);
    rhs.assign(unknownCount, 0.0);
    neighbourList.reserve(10);
    neighbourUnknowns.reserve(10);
    weightList.reserve(10);

    const int count = static_cast<int>(mesh->n_vertices());
    for (int v = 0; v < count; ++v) {
        const MeshVertexInfo& vi = info[v];
        if (vi.type != 2 && vi.type != 3) continue;
        const int32_t r = vi.unknownIndex;
        collectNeighbours(v);
        // Unknown of each neighbour, -1 for the boundary ones that add nothing.
        neighbourUnknowns.clear();
        for (int j : neighbourList)
            neighbourUnknowns.push_back(info[j].type == 1 ? -1 : info[j].unknownIndex);

        matrix.coeffRef(r, r) += 1.0;
        cotangentWeights(v, weightList);
        const size_t d = neighbourUnknowns.size();
        for (size_t k = 0; k < d; ++k) {
            const int32_t ck = neighbourUnknowns[k];
            if (ck < 0) continue;
            const double wk = weightList[k];
            matrix.coeffRef(r, ck) -= wk;
            matrix.coeffRef(ck, r) -= wk;
            for (size_t l = 0; l < d; ++l) {
                const int32_t cl = neighbourUnknowns[l];
                if (cl < 0) continue;
                matrix.coeffRef(ck, cl) += weightList[l] * wk;
            }
        }
        if (vi.type == 2) {
            matrix.coeffRef(r, r) += contactWeight;
            rhs[r] = spacing * t * contactWeight;
        }
    }

    const int edges = static_cast<int>(mesh->n_edges());
    for (int e = 0; e < edges; ++e) {
        const HalfedgeHandle h = mesh->halfedge_handle(OpenMesh::EdgeHandle(e), 0);
        const MeshVertexInfo& p = info[mesh->from_vertex_handle(h).idx()];
        const MeshVertexInfo& q = info[mesh->to_vertex_handle(h).idx()];
        const bool pUnknown = p.type == 2 || p.type == 3;
        const bool qUnknown = q.type == 2 || q.type == 3;
        if (pUnknown) {
            matrix.coeffRef(p.unknownIndex, p.unknownIndex) += membraneWeight;
            if (qUnknown) matrix.coeffRef(p.unknownIndex, q.unknownIndex) -= membraneWeight;
        }
        if (qUnknown) {
            matrix.coeffRef(q.unknownIndex, q.unknownIndex) += membraneWeight;
            if (pUnknown) matrix.coeffRef(q.unknownIndex, p.unknownIndex) -= membraneWeight;
        }
    }
}

void SurfaceSolver::applyHeights(const std::vector<double>& heights) {
    const int count = static_cast<int>(mesh->n_vertices());
    for (int v = 0; v < count; ++v) {
        const MeshVertexInfo& vi = info[v];
        if (vi.type == 2 || vi.type == 3)
            mesh->point(VertexHandle(v))[2] = heights[vi.unknownIndex];
    }
}

void SurfaceSolver::relax() {
    neighbourList.reserve(10);
    weightList.reserve(10);
    const int count = static_cast<int>(mesh->n_vertices());
    for (int v = 0; v < count; ++v) {
        if (info[v].type == 1) continue;
        cotangentWeights(v, weightList);
        collectNeighbours(v);
        TriMesh::Point moved(0.0, 0.0, 0.0);
        for (size_t k = 0; k < neighbourList.size(); ++k)
            moved += weightList[k] * mesh->point(VertexHandle(neighbourList[k]));
        // Written at once: the vertices after this one see the moved point.
        mesh->point(VertexHandle(v)) = moved;
    }
}

void SurfaceSolver::computeHeights() {
    classifyVertices();
    SparseMatrix matrix(unknownCount, unknownCount);
    std::vector<double> rhs;
    assembleSystem(matrix, rhs);

    std::vector<double> solution(unknownCount, 0.0);
    PardisoSolver solver;
    solver.factorize(matrix);
    bool solved = solver.error == 0;
    solver.solve(rhs.data(), solution.data());
    solved =
        solved && solver.error == 0 &&
        std::all_of(solution.begin(), solution.end(), [](double z) { return std::isfinite(z); });
    // A failed solve keeps this step flat rather than showing whatever the array holds.
    if (!solved) std::fill(solution.begin(), solution.end(), 0.0);
    applyHeights(solution);
    // The factorisation is held through the relaxation and released with the solver.
    relax();
}
