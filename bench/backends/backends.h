#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/backends/csr_system.h"

// Direct-solver backends for one from-scratch solve of A x = b: each takes the
// one-based CSR that the solver layer builds (the whole matrix, both triangles,
// whatever its symmetry), converts it to the zero-based arrays SuiteSparse reads,
// analyses, factorises, solves once and frees everything before it returns.
//
// Compressed rows of A are compressed columns of A^T, so the LU backends solve the
// transposed system of what they were handed (UMFPACK_At, klu_tsolve) instead of
// transposing the matrix; umfpackTransposed transposes explicitly as a check of that.

enum class Backend {
    Umfpack,            // umfpack_di_* on the CSR arrays, sys = UMFPACK_At
    UmfpackTransposed,  // explicit CSR -> CSC transpose, sys = UMFPACK_A
    Klu,                // klu_analyze / klu_factor / klu_tsolve
    CholmodSimplicial,  // symmetry check, then CHOLMOD with Common.supernodal = SIMPLICIAL
    CholmodSupernodal,  // ... CHOLMOD_SUPERNODAL
    CholmodAuto,        // ... CHOLMOD_AUTO (CHOLMOD's own choice by flops per nonzero of L)
};

const std::vector<Backend>& allBackends();
const char* backendName(Backend backend);

// How a solve went: which factorisation served it, and whether it succeeded.
enum class SolvePath {
    Empty,         // order 0: nothing to do, no library call
    Lu,            // an LU backend served the system directly
    Cholesky,      // the matrix was exactly symmetric and CHOLMOD factorised it
    LuNotSymmetric,// a CHOLMOD backend fell back to LU: matrix not exactly symmetric
    LuNoCholesky,  // a CHOLMOD backend fell back to LU: not positive definite (or CHOLMOD failed)
    Failed,        // the library reported an error (x is not valid)
};
const char* solvePathName(SolvePath path);

// Solves A x = b from scratch with backend; x is resized to n.
SolvePath solveSystem(Backend backend, const CsrSystem& system, std::vector<double>& x);

// Result of the exact symmetry test on one-based CSR.
struct SymmetryCheck {
    bool symmetric = false;         // every stored (i, j) has a stored (j, i) with an equal value
    bool positiveDiagonal = false;  // every row stores a diagonal entry and it is > 0
};

// One pass over the stored entries, O(nnz) time, one int per row of scratch. Relies on
// nothing: columns out of range, unsorted or repeated columns make the answer
// "not symmetric", so an LU serves such a matrix (and reports on it).
SymmetryCheck checkSymmetry(int32_t n, const int32_t* ia, const int32_t* ja, const double* a);

// What CHOLMOD's default analysis makes of the system: ordering chosen, nnz(L), flops,
// flops per nnz(L) (AUTO goes supernodal at 40 and above) and what AUTO picks.
std::string describeCholmodAnalysis(const CsrSystem& system);

// Sets OpenBLAS's thread count through openblas_set_num_threads when the loaded BLAS is
// OpenBLAS (looked up at run time, so any BLAS links); returns whether it was.
bool pinBlasThreads(int threads);

// Which BLAS the process has loaded ("OpenBLAS ... threads N" or "reference"), for the
// benchmark's context lines.
std::string loadedBlasDescription();
