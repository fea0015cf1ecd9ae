#pragma once

#include <cstdint>

// A sparse direct solver entry point with PARDISO's sixteen-argument calling
// convention, for one real unsymmetric matrix (mtype 11) in one-based compressed
// sparse rows, backed by SuiteSparse: a matrix that is exactly symmetric with a
// positive diagonal is tried with CHOLMOD's Cholesky factorisation (about three times
// faster on the membrane systems); anything else, or a Cholesky that finds the matrix
// not positive definite, goes to UMFPACK's LU. Supported phases:
//   12  analyse and factorise a (n, ia, ja); the factorisation is held behind pt
//   33  solve A x = b for one right-hand side (nrhs 1) into x; b is not written
//   -1  free everything held behind pt (and zero pt)
// pt is 64 pointers, all zero before the first call on a matrix. maxfct and mnum
// must be 1; perm and iparm are accepted and not used (the backend's default
// settings apply); msglvl is ignored: nothing is ever printed.
// error receives 0 on success, otherwise a negative code:
//   -1 inconsistent input (bad phase, pointers, counts or arrays; solve without a
//      factorisation), -2 out of memory, -3 analysis failed, -4 singular matrix: in
//      phase 12 when the LU meets a pivot that is exactly zero or a column with no
//      pivot at all (nothing is held afterwards, so a solve leaves x untouched), in
//      phase 33 when the solution is not finite (x is left untouched), -5 other.
// Rows and columns may be scaled however badly: the LU scales A's rows itself and
// judges no ratio of pivots, so a nonsingular matrix is never refused for its scaling.
// An order-0 system (n 0) is valid: every phase returns at once with error 0.
void pardiso(void* pt[64], const int32_t* maxfct, const int32_t* mnum, const int32_t* mtype,
             const int32_t* phase, const int32_t* n, const double* a, const int32_t* ia,
             const int32_t* ja, int32_t* perm, const int32_t* nrhs, int32_t* iparm,
             const int32_t* msglvl, const double* b, double* x, int32_t* error);

// Process-wide record of the calls made to pardiso, by requested phase, whatever
// their outcome; `held` is the number of factorisations currently alive.
struct PardisoCallCounts {
    int64_t factorize = 0;  // phase 12
    int64_t solve = 0;      // phase 33
    int64_t release = 0;    // phase -1
    int64_t other = 0;      // any other phase (rejected)
    int64_t failed = 0;     // calls of any phase that ended with a negative error
    int64_t cholesky = 0;   // factorisations made by Cholesky rather than LU
    int64_t held = 0;
};
PardisoCallCounts pardisoCallCounts();
// Zeroes the call counters; `held` is left alone since it tracks live memory.
void resetPardisoCallCounts();

// True when the one-based CSR matrix of order n, in pardiso's arrays, equals its
// transpose bit for bit and stores a positive diagonal entry in every row: the test
// that lets a factorisation be tried as Cholesky. Columns must strictly ascend within
// each row, so unsorted or repeated entries give false, and so does a NaN anywhere.
// Arrays that do not describe an n x n matrix (row starts not from 1 or decreasing, a
// column outside 1..n, a null array) give false rather than being read out of bounds.
// An order-0 matrix (ia = {1}) is symmetric.
bool isSymmetricWithPositiveDiagonal(int32_t n, const int32_t* ia, const int32_t* ja,
                                     const double* a);
