#include "surface/pardiso.h"

#include <umfpack.h>

#include <limits>
#include <new>
#include <vector>

static_assert(sizeof(int) == sizeof(int32_t), "umfpack_di takes the CSR arrays' int type");

namespace {

PardisoCallCounts callCounts;

// What one factorisation holds, reached through pt[0].
struct Factorisation {
    void* symbolic = nullptr;
    void* numeric = nullptr;
    // Zero-based copies of ia and ja: UMFPACK indexes from 0, and its iterative
    // refinement in the solve reads the matrix again.
    std::vector<int> starts;
    std::vector<int> indices;
    double control[UMFPACK_CONTROL];

    ~Factorisation() {
        if (numeric) umfpack_di_free_numeric(&numeric);
        if (symbolic) umfpack_di_free_symbolic(&symbolic);
    }
};

int32_t errorFromStatus(int status, int32_t whenFailed) {
    switch (status) {
    case UMFPACK_OK: return 0;
    case UMFPACK_ERROR_out_of_memory: return -2;
    case UMFPACK_WARNING_singular_matrix: return -4;
    case UMFPACK_ERROR_invalid_matrix:
    case UMFPACK_ERROR_argument_missing:
    case UMFPACK_ERROR_n_nonpositive: return -1;
    default: return whenFailed;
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
    } catch (const std::bad_alloc&) {
        delete f;
        return -2;
    }
    for (int32_t r = 0; r <= n; ++r) f->starts[r] = ia[r] - 1;
    for (size_t k = 0; k < f->indices.size(); ++k) f->indices[k] = ja[k] - 1;
    umfpack_di_defaults(f->control);
    f->control[UMFPACK_PRL] = 0;
    // AMD is what the default (CHOLMOD) ordering settles on for these membrane
    // systems anyway; asking for it directly skips the detour, about a third of the
    // analysis time.
    f->control[UMFPACK_ORDERING] = UMFPACK_ORDERING_AMD;

    // Read as compressed columns, the CSR arrays of A describe A^T. UMFPACK factorises
    // that, and the solve asks for the transposed system, so no conversion is needed.
    double info[UMFPACK_INFO];
    int status = umfpack_di_symbolic(n, n, f->starts.data(), f->indices.data(), a, &f->symbolic,
                                     f->control, info);
    if (status != UMFPACK_OK) {
        delete f;
        return errorFromStatus(status, -3);
    }
    status = umfpack_di_numeric(f->starts.data(), f->indices.data(), a, f->symbolic, &f->numeric,
                                f->control, info);
    // A singular matrix still yields a factorisation, whose solves would be infinite,
    // NaN or noise; it is dropped so that no such solution can be read. Pivots that
    // differ by more than the double precision (a zero pivot lost in rounding) make
    // the matrix as singular as an exact zero.
    const double rcond = info[UMFPACK_RCOND];
    if (status == UMFPACK_OK && !(rcond >= std::numeric_limits<double>::epsilon()))
        status = UMFPACK_WARNING_singular_matrix;
    if (status != UMFPACK_OK) {
        delete f;
        return errorFromStatus(status, -5);
    }
    pt[0] = f;
    ++callCounts.held;
    return 0;
}

int32_t solveOne(void* pt[64], int32_t n, const double* a, const double* b, double* x) {
    if (n == 0) return 0;
    auto* f = static_cast<Factorisation*>(pt[0]);
    if (!f || !a || !b || !x || static_cast<int32_t>(f->starts.size()) != n + 1) return -1;
    double info[UMFPACK_INFO];
    const int status = umfpack_di_solve(UMFPACK_At, f->starts.data(), f->indices.data(), a, x, b,
                                        f->numeric, f->control, info);
    return errorFromStatus(status, -5);
}

} // namespace

void pardiso(void* pt[64], const int32_t* maxfct, const int32_t* mnum, const int32_t* mtype,
             const int32_t* phase, const int32_t* n, const double* a, const int32_t* ia,
             const int32_t* ja, int32_t* /*perm*/, const int32_t* nrhs, int32_t* /*iparm*/,
             const int32_t* /*msglvl*/, const double* b, double* x, int32_t* error) {
    int32_t result = -1;
    const int32_t requested = phase ? *phase : 0;
    switch (requested) {
    case 12: ++callCounts.factorize; break;
    case 33: ++callCounts.solve; break;
    case -1: ++callCounts.release; break;
    default: ++callCounts.other; break;
    }
    const bool argumentsFit = pt && maxfct && *maxfct == 1 && mnum && *mnum == 1 && mtype &&
                              *mtype == 11 && n && *n >= 0;
    if (argumentsFit) {
        switch (requested) {
        case 12: result = analyseAndFactorise(pt, *n, a, ia, ja); break;
        case 33: result = (nrhs && *nrhs == 1) ? solveOne(pt, *n, a, b, x) : -1; break;
        case -1:
            releaseHandle(pt);
            result = 0;
            break;
        default: break;
        }
    } else if (requested == -1 && pt) {
        // Memory is given back whatever else is wrong with the call.
        releaseHandle(pt);
    }
    if (result != 0) ++callCounts.failed;
    if (error) *error = result;
}

PardisoCallCounts pardisoCallCounts() { return callCounts; }

void resetPardisoCallCounts() {
    const int64_t held = callCounts.held;
    callCounts = PardisoCallCounts();
    callCounts.held = held;
}
