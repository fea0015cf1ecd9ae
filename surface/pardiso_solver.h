#pragma once

#include <cstdint>
#include <vector>

#include "surface/sparse_matrix.h"

// Drives the sparse direct solver (surface/pardiso.h) for one real unsymmetric
// matrix: copies a SparseMatrix into one-based compressed sparse rows, then
// factorize (phase 12), solve (phase 33) and release (phase -1). The factorisation
// is held from factorize to release or destruction; the object cannot be copied,
// since the handle in pt owns it.
class PardisoSolver {
public:
    PardisoSolver() = default;
    ~PardisoSolver();
    PardisoSolver(const PardisoSolver&) = delete;
    PardisoSolver& operator=(const PardisoSolver&) = delete;

    // Copies matrix (not changed) and analyses and factorises it, releasing any
    // factorisation held before. `error` tells the outcome (0 on success).
    void factorize(const SparseMatrix& matrix);
    // Solves A x = b for the factorised A: rhs and solution are n doubles each; rhs is
    // only read. After a failed factorisation the solve fails too (`error` < 0) and
    // writes nothing.
    void solve(const double* rhs, double* solution);
    // Frees the factorisation if one is held; makes no solver call otherwise.
    void release();
    // One-based CSR copy of matrix; zeroes pt and iparm, clears `factorized`.
    void setMatrix(const SparseMatrix& matrix);

    std::vector<double> values;
    std::vector<int32_t> ia;
    std::vector<int32_t> ja;
    bool factorized = false;
    void* pt[64] = {};
    int32_t maxfct = 1;
    int32_t mnum = 1;
    int32_t mtype = 11;  // real unsymmetric
    int32_t phase = 0;
    int32_t n = 0;
    int32_t nrhs = 0;
    int32_t iparm[64] = {};
    int32_t msglvl = 0;
    int32_t error = 0;

private:
    void call(int32_t phase, int32_t nrhs, const double* b, double* x);
};
