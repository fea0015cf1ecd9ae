#include "surface/pardiso_solver.h"

#include <algorithm>

#include "surface/pardiso.h"

PardisoSolver::~PardisoSolver() { release(); }

void PardisoSolver::setMatrix(const SparseMatrix& matrix) {
    values.resize(matrix.nonZeros);
    ia.resize(static_cast<size_t>(matrix.rows) + 1);
    ja.resize(matrix.nonZeros);
    ia[0] = 1;
    int32_t k = 0;
    for (int32_t r = 0; r < matrix.rows; ++r) {
        ia[r + 1] = ia[r] + matrix.rowCounts[r];
        // Rows are kept sorted on insertion, so this is a straight copy.
        for (const SparseEntry* e = matrix.rowHeads[r]; e; e = e->next) {
            values[k] = e->value;
            ja[k] = e->column + 1;
            ++k;
        }
    }
    std::fill(std::begin(pt), std::end(pt), nullptr);
    std::fill(std::begin(iparm), std::end(iparm), 0);
    factorized = false;
}

void PardisoSolver::call(int32_t callPhase, int32_t callNrhs, const double* b, double* x) {
    // The solver accepts no permutation of ours: an all-zero one, for this call only.
    std::vector<int32_t> perm(ia.empty() ? 0 : ia.size() - 1, 0);
    phase = callPhase;
    nrhs = callNrhs;
    n = ia.empty() ? 0 : static_cast<int32_t>(ia.size()) - 1;
    // An empty matrix never set (ia empty) is still handed over as order 0.
    static const int32_t emptyStarts[1] = {1};
    pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, values.data(),
            ia.empty() ? emptyStarts : ia.data(), ja.data(), perm.data(), &nrhs, iparm, &msglvl, b,
            x, &error);
}

void PardisoSolver::factorize(const SparseMatrix& matrix) {
    // Release first: setMatrix zeroes pt, which would lose a held factorisation.
    release();
    setMatrix(matrix);
    call(12, 0, nullptr, nullptr);
    factorized = true;
}

void PardisoSolver::solve(const double* rhs, double* solution) { call(33, 1, rhs, solution); }

void PardisoSolver::release() {
    if (factorized) call(-1, 0, nullptr, nullptr);
    factorized = false;
}
