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
    CholmodSimplicial,  // isSymmetricWithPositiveDiagonal, then CHOLMOD L L' with SIMPLICIAL
    CholmodSupernodal,  // ... CHOLMOD_SUPERNODAL
    CholmodAuto,        // ... CHOLMOD_AUTO (CHOLMOD's own choice by flops per nonzero of L)
    Layer,              // surface/pardiso.cpp as the program calls it: phases 12, 33, -1
                        // (supernodal where OpenBLAS is loaded, else simplicial)
};

const std::vector<Backend>& allBackends();
const char* backendName(Backend backend);

// How a solve went: which factorisation served it, and whether it succeeded.
enum class SolvePath {
    Empty,         // order 0: nothing to do, no library call
    Lu,            // an LU backend served the system directly
    Cholesky,      // the matrix was exactly symmetric and CHOLMOD factorised it
    LuFailedTest,  // fell back to LU: not exactly symmetric with a positive diagonal
    LuNoCholesky,  // fell back to LU: CHOLMOD refused it (not positive definite, for the
                   // layer also near singular) or failed
    Failed,        // the library reported an error (x is not valid)
};
const char* solvePathName(SolvePath path);

// Solves A x = b from scratch with backend; x is resized to n.
SolvePath solveSystem(Backend backend, const CsrSystem& system, std::vector<double>& x);

// OpenBLAS's thread count, through openblas_get/set_num_threads looked up at run time
// (so the binary runs on any BLAS): the count, or 0 when the loaded BLAS is not OpenBLAS;
// setting returns whether it was.
int openBlasThreads();
bool setOpenBlasThreads(int threads);

// The process-wide settings that the layer makes once, on its first factorisation:
// OpenBLAS's thread count (0 without OpenBLAS) and OpenMP's max-active-levels, which
// CHOLMOD's parallel regions obey (-1 without an OpenMP runtime).
struct ThreadSettings {
    int openBlasThreads = 0;
    int ompMaxActiveLevels = -1;
};
ThreadSettings threadSettings();
void restoreThreadSettings(const ThreadSettings& settings);
std::string describeThreadSettings(const ThreadSettings& settings);

// What CHOLMOD's default analysis makes of the system: ordering chosen, nnz(L), flops,
// flops per nnz(L) (AUTO goes supernodal at 40 and above) and what AUTO picks.
std::string describeCholmodAnalysis(const CsrSystem& system);

// Which BLAS the process has loaded ("OpenBLAS ... threads N" or "reference"), for the
// benchmark's context lines.
std::string loadedBlasDescription();
