#include "surface/pardiso.h"

#include <cholmod.h>
#include <dlfcn.h>
#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

static_assert(sizeof(int) == sizeof(int32_t), "umfpack_di takes the CSR arrays' int type");

namespace {

PardisoCallCounts callCounts;

// What one factorisation holds, reached through pt[0]: CHOLMOD's L L' when the matrix
// is symmetric positive definite (the membrane systems always are), else UMFPACK's LU.
struct Factorisation {
    // Zero-based copies of ia and ja: SuiteSparse indexes from 0, and UMFPACK's
    // iterative refinement in the solve reads the matrix again.
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<int> cursors;  // scratch of the symmetry test
    // Cholesky
    bool cholmodStarted = false;
    cholmod_common common;
    cholmod_factor* factor = nullptr;
    // LU, of A itself in compressed columns (A's CSR arrays read as columns would be
    // A^T, whose row scaling is A's column scaling: a row of A scaled by 1e-17 would
    // then go unscaled and its pivot look like rounding noise).
    std::vector<int> columnStarts;
    std::vector<int> rowIndices;
    std::vector<double> columnValues;
    void* symbolic = nullptr;
    void* numeric = nullptr;
    double control[UMFPACK_CONTROL];
    // Where a solve lands before it is known to be finite.
    std::vector<double> solution;

    ~Factorisation() {
        if (factor) cholmod_free_factor(&factor, &common);
        if (cholmodStarted) cholmod_finish(&common);
        if (numeric) umfpack_di_free_numeric(&numeric);
        if (symbolic) umfpack_di_free_symbolic(&symbolic);
    }
};

// OpenBLAS, where it is loaded, starts a thread per core; on systems of this size its
// threads only wait on each other (ten times slower and worse on a busy machine), so
// the process keeps one. CHOLMOD's OpenMP regions are kept on the calling thread too:
// their workers would spin for milliseconds after every factorisation, taking cores
// from the GL driver's rasteriser threads. With OpenBLAS the supernodal factorisation
// is the fastest; with the reference BLAS the simplicial one is
// (bench/backends/RESULTS.md).
bool fastBlas() {
    static const bool found = [] {
        using SetInt = void (*)(int);
        if (auto levels =
                reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            levels(0);  // every parallel region runs on its one encountering thread
        auto set = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
        if (set) set(1);
        return set != nullptr;
    }();
    return found;
}

// The symmetry test on arrays already known to describe an n x n matrix, with n ints
// of the caller's scratch, so that the layer needs no allocation of its own for it.
// One pass: rows are visited top-down, so the upper entries (i, j), i < j, reach row j
// in ascending i, the order of row j's lower entries; one cursor per row matches them.
bool symmetricWithPositiveDiagonal(int32_t n, const int32_t* ia, const int32_t* ja, const double* a,
                                   int32_t* nextLower) {
    for (int32_t i = 0; i < n; ++i) nextLower[i] = ia[i] - 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t begin = nextLower[i], end = ia[i + 1] - 1;
        if (begin < end && ja[begin] - 1 < i) return false;  // a lower entry left unmatched
        bool positiveDiagonal = false;
        for (int32_t p = begin; p < end; ++p) {
            const int32_t j = ja[p] - 1;
            if (p > begin && ja[p] <= ja[p - 1]) return false;  // unsorted or repeated
            if (j == i) {
                positiveDiagonal = a[p] > 0.0;
                if (!positiveDiagonal) return false;
                continue;
            }
            const int32_t q = nextLower[j];
            // != also rejects NaN, which no factorisation should be trusted with.
            if (q >= ia[j + 1] - 1 || ja[q] - 1 != i || a[q] != a[p]) return false;
            nextLower[j] = q + 1;
        }
        if (!positiveDiagonal) return false;
    }
    return true;
}

// L L' of the symmetric matrix. False when CHOLMOD finds it not positive definite or
// fails otherwise; everything of CHOLMOD's is then freed and the LU takes over.
bool factoriseCholesky(Factorisation& f, int32_t n, const double* a) {
    cholmod_start(&f.common);
    f.cholmodStarted = true;
    f.common.print = 0;
    f.common.error_handler = nullptr;
    f.common.supernodal = fastBlas() ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
    // Simplicial factorisations would otherwise be LDL', computed without pivoting and
    // without refusing a negative D, so an indefinite matrix would "factorise" with a
    // wrong solution; L L' stops at the first non-positive pivot.
    f.common.final_ll = 1;

    // Borrowed arrays, only read. A symmetric matrix's compressed rows are also its
    // compressed columns; stype 1 reads the upper triangle.
    cholmod_sparse matrix{};
    matrix.nrow = matrix.ncol = static_cast<size_t>(n);
    matrix.nzmax = f.indices.size();
    matrix.p = f.starts.data();
    matrix.i = f.indices.data();
    matrix.x = const_cast<double*>(a);
    matrix.stype = 1;
    matrix.itype = CHOLMOD_INT;
    matrix.xtype = CHOLMOD_REAL;
    matrix.dtype = CHOLMOD_DOUBLE;
    matrix.sorted = 1;
    matrix.packed = 1;

    f.factor = cholmod_analyze(&matrix, &f.common);
    // A pivot of rounding size passes as positive, so a factor whose pivots span more
    // than this (the membrane systems estimate above 1e-4) is left to the LU, which
    // scales the rows and refines its solution. The estimate is not blind to scaling:
    // a well-posed system scaled symmetrically by widely different factors also lands
    // on the LU, which is slower but solves it as well.
    const bool ok = f.factor != nullptr && cholmod_factorize(&matrix, f.factor, &f.common) &&
                    f.common.status == CHOLMOD_OK && f.factor->minor == f.factor->n &&
                    cholmod_rcond(f.factor, &f.common) >= 1e-12;
    if (!ok) {
        if (f.factor) cholmod_free_factor(&f.factor, &f.common);
        cholmod_finish(&f.common);
        f.cholmodStarted = false;
    }
    return ok;
}

int32_t errorFromStatus(int status, int32_t whenFailed) {
    switch (status) {
        case UMFPACK_OK:
            return 0;
        case UMFPACK_ERROR_out_of_memory:
            return -2;
        case UMFPACK_WARNING_singular_matrix:
            return -4;
        case UMFPACK_ERROR_invalid_matrix:
        case UMFPACK_ERROR_argument_missing:
        case UMFPACK_ERROR_n_nonpositive:
            return -1;
        default:
            return whenFailed;
    }
}

void releaseHandle(void* pt[64]) {
    auto* held = static_cast<Factorisation*>(pt[0]);
    if (held) {
        delete held;
        --callCounts.held;
    }
    for (int k = 0; k < 64; ++k) pt[k] = nullptr;
}

// The one-based CSR arrays must describe an n x n matrix: starts from 1, never
// decreasing, and every column within 1..n. Order within a row is left to UMFPACK,
// which rejects unsorted or repeated columns itself.
bool validCsr(int32_t n, const int32_t* ia, const int32_t* ja) {
    if (ia[0] != 1) return false;
    for (int32_t r = 0; r < n; ++r)
        if (ia[r + 1] < ia[r]) return false;
    const int32_t nnz = ia[n] - 1;
    for (int32_t k = 0; k < nnz; ++k)
        if (ja[k] < 1 || ja[k] > n) return false;
    return true;
}

int32_t factoriseLu(Factorisation& f, int32_t n, const double* a) {
    umfpack_di_defaults(f.control);
    f.control[UMFPACK_PRL] = 0;
    // AMD is what the default (CHOLMOD) ordering settles on for these membrane
    // systems anyway; asking for it directly skips the detour.
    f.control[UMFPACK_ORDERING] = UMFPACK_ORDERING_AMD;

    // Read as compressed columns, the zero-based CSR arrays describe A^T; its
    // transpose is A in compressed columns, so that UMFPACK's default row scaling
    // meets A's rows. The transpose also rejects unsorted or repeated columns.
    const size_t nonZeros = f.indices.size();
    try {
        f.columnStarts.resize(static_cast<size_t>(n) + 1);
        f.rowIndices.resize(nonZeros);
        f.columnValues.resize(nonZeros);
        f.solution.resize(n);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    int status =
        umfpack_di_transpose(n, n, f.starts.data(), f.indices.data(), a, nullptr, nullptr,
                             f.columnStarts.data(), f.rowIndices.data(), f.columnValues.data());
    if (status != UMFPACK_OK) return errorFromStatus(status, -1);

    double info[UMFPACK_INFO];
    status = umfpack_di_symbolic(n, n, f.columnStarts.data(), f.rowIndices.data(),
                                 f.columnValues.data(), &f.symbolic, f.control, info);
    if (status != UMFPACK_OK) return errorFromStatus(status, -3);
    // A matrix that UMFPACK finds singular (a pivot exactly zero, or no pivot at all in
    // a column) still yields a factorisation, whose solves would be infinite or NaN; it
    // is dropped so that no such solution can be read. No ratio of pivots is judged
    // here: it would change with the scaling of A's columns, and refuse well-posed
    // systems whose unknowns differ greatly in size.
    status = umfpack_di_numeric(f.columnStarts.data(), f.rowIndices.data(), f.columnValues.data(),
                                f.symbolic, &f.numeric, f.control, info);
    return errorFromStatus(status, -5);
}

bool allFinite(const double* values, int32_t n) {
    return std::all_of(values, values + n, [](double v) { return std::isfinite(v); });
}

int32_t analyseAndFactorise(void* pt[64], int32_t n, const double* a, const int32_t* ia,
                            const int32_t* ja) {
    // A held factorisation is replaced, never leaked.
    releaseHandle(pt);
    if (n == 0) return 0;
    if (!a || !ia || !ja || !validCsr(n, ia, ja)) return -1;

    auto* f = new (std::nothrow) Factorisation;
    if (!f) return -2;
    try {
        f->starts.resize(n + 1);
        f->indices.resize(ia[n] - 1);
        f->cursors.resize(n);
    } catch (const std::bad_alloc&) {
        delete f;
        return -2;
    }
    for (int32_t r = 0; r <= n; ++r) f->starts[r] = ia[r] - 1;
    for (size_t k = 0; k < f->indices.size(); ++k) f->indices[k] = ja[k] - 1;

    // The same test as isSymmetricWithPositiveDiagonal, the arrays being valid already.
    const bool cholesky = symmetricWithPositiveDiagonal(n, ia, ja, a, f->cursors.data()) &&
                          factoriseCholesky(*f, n, a);
    if (cholesky) {
        ++callCounts.cholesky;
    } else {
        const int32_t error = factoriseLu(*f, n, a);
        if (error != 0) {
            delete f;
            return error;
        }
    }
    pt[0] = f;
    ++callCounts.held;
    return 0;
}

int32_t solveOne(void* pt[64], int32_t n, const double* a, const double* b, double* x) {
    if (n == 0) return 0;
    auto* f = static_cast<Factorisation*>(pt[0]);
    if (!f || !a || !b || !x || static_cast<int32_t>(f->starts.size()) != n + 1) return -1;
    if (f->factor) {
        cholmod_dense rhs{};
        rhs.nrow = rhs.nzmax = rhs.d = static_cast<size_t>(n);
        rhs.ncol = 1;
        rhs.x = const_cast<double*>(b);
        rhs.xtype = CHOLMOD_REAL;
        rhs.dtype = CHOLMOD_DOUBLE;
        cholmod_dense* solution = cholmod_solve(CHOLMOD_A, f->factor, &rhs, &f->common);
        if (!solution) return f->common.status == CHOLMOD_OUT_OF_MEMORY ? -2 : -5;
        const double* values = static_cast<const double*>(solution->x);
        const bool finite = allFinite(values, n);
        if (finite) std::copy(values, values + n, x);
        cholmod_free_dense(&solution, &f->common);
        return finite ? 0 : -4;
    }
    // The matrix of the factorisation (with its refinement steps) is the copy taken
    // then, in compressed columns; a is the same matrix and only checked for presence.
    double info[UMFPACK_INFO];
    const int status = umfpack_di_solve(UMFPACK_A, f->columnStarts.data(), f->rowIndices.data(),
                                        f->columnValues.data(), f->solution.data(), b, f->numeric,
                                        f->control, info);
    if (status != UMFPACK_OK) return errorFromStatus(status, -5);
    // A solution that overflowed (a matrix nearly singular) is not handed out either.
    if (!allFinite(f->solution.data(), n)) return -4;
    std::copy(f->solution.begin(), f->solution.end(), x);
    return 0;
}

}  // namespace

void pardiso(void* pt[64], const int32_t* maxfct, const int32_t* mnum, const int32_t* mtype,
             const int32_t* phase, const int32_t* n, const double* a, const int32_t* ia,
             const int32_t* ja, int32_t* /*perm*/, const int32_t* nrhs, int32_t* /*iparm*/,
             const int32_t* /*msglvl*/, const double* b, double* x, int32_t* error) {
    int32_t result = -1;
    const int32_t requested = phase ? *phase : 0;
    switch (requested) {
        case 12:
            ++callCounts.factorize;
            break;
        case 33:
            ++callCounts.solve;
            break;
        case -1:
            ++callCounts.release;
            break;
        default:
            ++callCounts.other;
            break;
    }
    const bool argumentsFit =
        pt && maxfct && *maxfct == 1 && mnum && *mnum == 1 && mtype && *mtype == 11 && n && *n >= 0;
    if (argumentsFit) {
        switch (requested) {
            case 12:
                result = analyseAndFactorise(pt, *n, a, ia, ja);
                break;
            case 33:
                result = (nrhs && *nrhs == 1) ? solveOne(pt, *n, a, b, x) : -1;
                break;
            case -1:
                releaseHandle(pt);
                result = 0;
                break;
            default:
                break;
        }
    } else if (requested == -1 && pt) {
        // Memory is given back whatever else is wrong with the call.
        releaseHandle(pt);
    }
    if (result != 0) ++callCounts.failed;
    if (error) *error = result;
}

bool isSymmetricWithPositiveDiagonal(int32_t n, const int32_t* ia, const int32_t* ja,
                                     const double* a) {
    // A matrix of order n > 0 with a diagonal has entries, so ja and a must be there.
    if (n < 0 || !ia || (n > 0 && (!ja || !a)) || !validCsr(n, ia, ja)) return false;
    std::vector<int32_t> nextLower(n);
    return symmetricWithPositiveDiagonal(n, ia, ja, a, nextLower.data());
}

PardisoCallCounts pardisoCallCounts() { return callCounts; }

void resetPardisoCallCounts() {
    const int64_t held = callCounts.held;
    callCounts = PardisoCallCounts();
    callCounts.held = held;
}
