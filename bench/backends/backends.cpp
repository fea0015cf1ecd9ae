/*
 * Solves a one-based CSR system A x = b once from scratch with UMFPACK, KLU, CHOLMOD or the
 * program's pardiso layer, and reports which factorisation served it. solveSystem dispatches on
 * the backend: the layer takes the one-based arrays as they are, the other backends share a
 * ZeroBased copy of the indices while reading the values in place, and the CHOLMOD backends run
 * only after an exact symmetry test, handing whatever CHOLMOD refuses to UMFPACK. Each solve
 * creates and releases its own library state. The remaining functions compute residuals, name enum
 * values, describe CHOLMOD's analysis and read or restore thread settings through symbols looked
 * up at run time.
 */
#include "bench/backends/backends.h"

#include <cholmod.h>
#include <dlfcn.h>
#include <klu.h>
#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "surface/pardiso.h"

// Both index arrays are one-based, so row bounds and columns are shifted down by one: for n = 2
// with ia = {1, 3, 4}, row 0 reads positions 0 and 1 and row 1 reads position 2.
void multiply(const CsrSystem& system, const double* x, double* y) {
    for (int32_t r = 0; r < system.n; ++r) {
        double sum = 0.0;
        for (int32_t p = system.ia[r] - 1; p < system.ia[r + 1] - 1; ++p)
            sum += system.a[p] * x[system.ja[p] - 1];
        y[r] = sum;
    }
}

// A zero b, as in an order-0 system, falls back to the absolute 2-norm, so the ratio never divides
// by zero.
double relativeResidual(const CsrSystem& system, const std::vector<double>& x) {
    std::vector<double> ax(system.n);
    multiply(system, x.data(), ax.data());
    double rr = 0.0, bb = 0.0;
    for (int32_t r = 0; r < system.n; ++r) {
        rr += (ax[r] - system.b[r]) * (ax[r] - system.b[r]);
        bb += system.b[r] * system.b[r];
    }
    return bb > 0.0 ? std::sqrt(rr / bb) : std::sqrt(rr);
}

// Built once on the first call; the benchmark checks and registers backends in this order.
const std::vector<Backend>& allBackends() {
    static const std::vector<Backend> backends = {
        Backend::Umfpack,
        Backend::UmfpackTransposed,
        Backend::Klu,
        Backend::CholmodSimplicial,
        Backend::CholmodSupernodal,
        Backend::CholmodAuto,
        Backend::Layer,
    };
    return backends;
}

const char* backendName(Backend backend) {
    switch (backend) {
        case Backend::Umfpack:
            return "umfpack";
        case Backend::UmfpackTransposed:
            return "umfpack_transposed";
        case Backend::Klu:
            return "klu";
        case Backend::CholmodSimplicial:
            return "cholmod_simplicial";
        case Backend::CholmodSupernodal:
            return "cholmod_supernodal";
        case Backend::CholmodAuto:
            return "cholmod_auto";
        case Backend::Layer:
            return "layer";
    }
    return "?";
}

const char* solvePathName(SolvePath path) {
    switch (path) {
        case SolvePath::Empty:
            return "empty";
        case SolvePath::Lu:
            return "lu";
        case SolvePath::Cholesky:
            return "cholesky";
        case SolvePath::LuFailedTest:
            return "lu (not symmetric with diagonal > 0)";
        case SolvePath::LuNoCholesky:
            return "lu (Cholesky refused)";
        case SolvePath::Failed:
            return "FAILED";
    }
    return "?";
}

namespace {

// SuiteSparse reads zero-based indices; the layer's arrays are one-based.
struct ZeroBased {
    // Row starts minus one, n + 1 entries, with p[n] equal to the number of nonzeros.
    std::vector<int32_t> p;
    std::vector<int32_t> i;
    // Only indices need the shift, so values are not copied; callers pass s.a alongside.
    explicit ZeroBased(const CsrSystem& s) : p(s.n + 1), i(s.nonZeros()) {
        for (int32_t r = 0; r <= s.n; ++r) p[r] = s.ia[r] - 1;
        for (int32_t k = 0; k < s.nonZeros(); ++k) i[k] = s.ja[k] - 1;
    }
};

// The compressed arrays hold A^T in column form (A's rows are its columns), so the
// solve asks for A^T's transpose: A itself.
SolvePath solveUmfpackAt(const CsrSystem& s, const ZeroBased& z, std::vector<double>& x) {
    // Each phase runs only if the previous one returned UMFPACK_OK. The symbolic object is
    // released right after the numeric step, and both release calls run on every path.
    void* symbolic = nullptr;
    void* numeric = nullptr;
    int status = umfpack_di_symbolic(s.n, s.n, z.p.data(), z.i.data(), s.a.data(), &symbolic,
                                     nullptr, nullptr);
    if (status == UMFPACK_OK)
        status = umfpack_di_numeric(z.p.data(), z.i.data(), s.a.data(), symbolic, &numeric, nullptr,
                                    nullptr);
    umfpack_di_free_symbolic(&symbolic);
    if (status == UMFPACK_OK)
        status = umfpack_di_solve(UMFPACK_At, z.p.data(), z.i.data(), s.a.data(), x.data(),
                                  s.b.data(), numeric, nullptr, nullptr);
    umfpack_di_free_numeric(&numeric);
    return status == UMFPACK_OK ? SolvePath::Lu : SolvePath::Failed;
}

// Builds A's own compressed columns so UMFPACK can solve with UMFPACK_A; its answer should equal
// solveUmfpackAt's, which reads the same arrays as A^T.
SolvePath solveUmfpackTransposed(const CsrSystem& s, std::vector<double>& x) {
    // Counting sort of the CSR into true compressed columns of A.
    const int32_t nnz = s.nonZeros();
    std::vector<int32_t> cp(s.n + 1, 0), ci(nnz);
    std::vector<double> cx(nnz);
    // Because ja is one-based, a coefficient in column c (one-based) increments cp[c], one slot to
    // the right of its zero-based column. After the prefix sum, cp[c] is therefore the start of
    // zero-based column c.
    for (int32_t k = 0; k < nnz; ++k) ++cp[s.ja[k]];
    for (int32_t c = 0; c < s.n; ++c) cp[c + 1] += cp[c];
    // fill is each column's next free slot. Rows are visited in ascending order, so the row
    // indices within each column come out sorted. For a full 2×2, cp = {0, 2, 4}; row 0 writes
    // slots 0 and 2 and row 1 writes slots 1 and 3, giving ci = {0, 1, 0, 1}.
    std::vector<int32_t> fill(cp.begin(), cp.end() - 1);
    for (int32_t r = 0; r < s.n; ++r)
        for (int32_t k = s.ia[r] - 1; k < s.ia[r + 1] - 1; ++k) {
            const int32_t dst = fill[s.ja[k] - 1]++;
            ci[dst] = r;
            cx[dst] = s.a[k];
        }
    void* symbolic = nullptr;
    void* numeric = nullptr;
    int status =
        umfpack_di_symbolic(s.n, s.n, cp.data(), ci.data(), cx.data(), &symbolic, nullptr, nullptr);
    if (status == UMFPACK_OK)
        status = umfpack_di_numeric(cp.data(), ci.data(), cx.data(), symbolic, &numeric, nullptr,
                                    nullptr);
    umfpack_di_free_symbolic(&symbolic);
    if (status == UMFPACK_OK)
        status = umfpack_di_solve(UMFPACK_A, cp.data(), ci.data(), cx.data(), x.data(), s.b.data(),
                                  numeric, nullptr, nullptr);
    umfpack_di_free_numeric(&numeric);
    return status == UMFPACK_OK ? SolvePath::Lu : SolvePath::Failed;
}

SolvePath solveKlu(const CsrSystem& s, const ZeroBased& z, std::vector<double>& x) {
    klu_common common;
    klu_defaults(&common);
    // KLU reads its matrix arrays as non-const but does not write them.
    int32_t* p = const_cast<int32_t*>(z.p.data());
    int32_t* i = const_cast<int32_t*>(z.i.data());
    double* a = const_cast<double*>(s.a.data());
    klu_symbolic* symbolic = klu_analyze(s.n, p, i, &common);
    klu_numeric* numeric = symbolic ? klu_factor(p, i, a, symbolic, &common) : nullptr;
    // Success needs both a numeric object and KLU_OK in the shared status; a failed analysis
    // leaves numeric null.
    bool ok = numeric != nullptr && common.status == KLU_OK;
    // klu_tsolve overwrites its right-hand side with the solution of the transposed system and
    // returns 1 on success, so b is copied into x first.
    if (ok) {
        std::copy(s.b.begin(), s.b.end(), x.begin());
        ok = klu_tsolve(symbolic, numeric, s.n, 1, x.data(), &common) == 1;
    }
    klu_free_numeric(&numeric, &common);
    klu_free_symbolic(&symbolic, &common);
    return ok ? SolvePath::Lu : SolvePath::Failed;
}

// Cholesky on an exactly symmetric matrix. Returns Cholesky, or LuNoCholesky / Failed,
// on which the caller falls back to LU.
// Borrowed arrays: CHOLMOD only reads them; nothing here is freed through CHOLMOD.
// The matrix is symmetric, so its compressed rows are also its compressed columns;
// stype 1 has CHOLMOD read the upper triangle and ignore the rest.
cholmod_sparse borrowedSymmetric(const CsrSystem& s, const ZeroBased& z) {
    // Only the upper triangle is read, so the result stands for A only when A is symmetric.
    // describeCholmodAnalysis uses it without the test, so its figures describe the symmetric
    // matrix implied by the upper triangle.
    cholmod_sparse a{};
    a.nrow = a.ncol = static_cast<size_t>(s.n);
    a.nzmax = static_cast<size_t>(s.nonZeros());
    a.p = const_cast<int32_t*>(z.p.data());
    a.i = const_cast<int32_t*>(z.i.data());
    a.x = const_cast<double*>(s.a.data());
    a.stype = 1;
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = a.packed = 1;
    return a;
}

SolvePath solveCholmod(const CsrSystem& s, const ZeroBased& z, int supernodal,
                       std::vector<double>& x) {
    cholmod_common common;
    cholmod_start(&common);
    common.supernodal = supernodal;
    // A simplicial factorisation is LDL' by default, which CHOLMOD computes without
    // pivoting and without refusing a negative D: an indefinite symmetric matrix then
    // "factorises" and a tiny pivot ruins x. LL' stops at the first non-positive pivot
    // (CHOLMOD_NOT_POSDEF), which is exactly the test for positive definiteness, and
    // sends the system to the LU. Supernodal factorisations are LL' anyway.
    common.final_ll = 1;
    common.print = 0;
    common.error_handler = nullptr;

    cholmod_sparse a = borrowedSymmetric(s, z);

    SolvePath path = SolvePath::Failed;
    // If analysis fails, path stays Failed; solveSystem still falls back to LU.
    cholmod_factor* l = cholmod_analyze(&a, &common);
    if (l != nullptr) {
        const int ok = cholmod_factorize(&a, l, &common);
        // Either condition means a non-positive pivot stopped the LL' factorisation at column
        // minor. This sends the system to LU rather than counting as a failure.
        if (common.status == CHOLMOD_NOT_POSDEF || (ok && l->minor < l->n)) {
            path = SolvePath::LuNoCholesky;
        } else if (ok && common.status == CHOLMOD_OK) {
            // b wraps the right-hand side without copying, as one column with leading dimension n.
            // cholmod_solve allocates the solution, which is copied into x and then freed.
            cholmod_dense b{};
            b.nrow = static_cast<size_t>(s.n);
            b.ncol = 1;
            b.nzmax = static_cast<size_t>(s.n);
            b.d = static_cast<size_t>(s.n);
            b.x = const_cast<double*>(s.b.data());
            b.xtype = CHOLMOD_REAL;
            b.dtype = CHOLMOD_DOUBLE;
            cholmod_dense* solution = cholmod_solve(CHOLMOD_A, l, &b, &common);
            if (solution != nullptr) {
                const double* sx = static_cast<const double*>(solution->x);
                std::copy(sx, sx + s.n, x.begin());
                path = SolvePath::Cholesky;
            }
            cholmod_free_dense(&solution, &common);
        }
    }
    cholmod_free_factor(&l, &common);
    cholmod_finish(&common);
    return path;
}

int cholmodMode(Backend backend) {
    switch (backend) {
        case Backend::CholmodSimplicial:
            return CHOLMOD_SIMPLICIAL;
        case Backend::CholmodSupernodal:
            return CHOLMOD_SUPERNODAL;
        default:
            return CHOLMOD_AUTO;
    }
}

// The layer exactly as PardisoSolver drives it (factorise, solve, release on one pt),
// order 0 included. Which factorisation served is read off the layer's own counter.
SolvePath solveLayer(const CsrSystem& s, std::vector<double>& x) {
    // pt is the layer's handle array and must start zeroed. Type 11 is real unsymmetric, and
    // phases 12, 33 and -1 factorise, solve and release.
    void* pt[64] = {};
    const int32_t one = 1, realUnsymmetric = 11, silent = 0;
    const int32_t factorise = 12, solve = 33, release = -1;
    int32_t iparm[64] = {};
    int32_t error = 0, releaseError = 0;
    // The counter is read before and after the factorise call; an increase means that call used
    // Cholesky.
    const int64_t choleskyBefore = pardisoCallCounts().cholesky;
    pardiso(pt, &one, &one, &realUnsymmetric, &factorise, &s.n, s.a.data(), s.ia.data(),
            s.ja.data(), nullptr, &one, iparm, &silent, nullptr, nullptr, &error);
    const bool cholesky = pardisoCallCounts().cholesky > choleskyBefore;
    if (error == 0)
        pardiso(pt, &one, &one, &realUnsymmetric, &solve, &s.n, s.a.data(), s.ia.data(),
                s.ja.data(), nullptr, &one, iparm, &silent, s.b.data(), x.data(), &error);
    // Release is issued even after a failed factorise or solve. Its error is kept separate so it
    // cannot overwrite the solve's error.
    pardiso(pt, &one, &one, &realUnsymmetric, &release, &s.n, nullptr, nullptr, nullptr, nullptr,
            &one, iparm, &silent, nullptr, nullptr, &releaseError);
    if (error != 0 || releaseError != 0) return SolvePath::Failed;
    // The order-0 check follows the calls, so the layer handles order 0 itself, and a reported
    // error outranks Empty.
    if (s.n == 0) return SolvePath::Empty;
    if (cholesky) return SolvePath::Cholesky;
    // Without Cholesky, the exact test is repeated to tell the two LU reasons apart: a matrix that
    // passes it reached LU because Cholesky was refused.
    return isSymmetricWithPositiveDiagonal(s.n, s.ia.data(), s.ja.data(), s.a.data())
               ? SolvePath::LuNoCholesky
               : SolvePath::LuFailedTest;
}

}  // namespace

// x is sized n and zeroed before any path, so its length is right even when a solve fails or n is
// 0.
SolvePath solveSystem(Backend backend, const CsrSystem& s, std::vector<double>& x) {
    x.assign(s.n, 0.0);
    if (backend == Backend::Layer) return solveLayer(s, x);
    if (s.n == 0) return SolvePath::Empty;
    if (backend == Backend::UmfpackTransposed) return solveUmfpackTransposed(s, x);
    const ZeroBased z(s);
    switch (backend) {
        case Backend::Umfpack:
            return solveUmfpackAt(s, z, x);
        case Backend::Klu:
            return solveKlu(s, z, x);
        default:
            break;
    }
    // Stays LuFailedTest unless the test passed but CHOLMOD did not deliver. A successful LU then
    // reports that reason instead of plain Lu, and a failed LU reports Failed.
    SolvePath fallback = SolvePath::LuFailedTest;
    if (isSymmetricWithPositiveDiagonal(s.n, s.ia.data(), s.ja.data(), s.a.data())) {
        const SolvePath path = solveCholmod(s, z, cholmodMode(backend), x);
        if (path == SolvePath::Cholesky) return path;
        // Not positive definite, or CHOLMOD failed otherwise: an LU still answers.
        fallback = SolvePath::LuNoCholesky;
    }
    x.assign(s.n, 0.0);
    return solveUmfpackAt(s, z, x) == SolvePath::Lu ? fallback : SolvePath::Failed;
}

// Runs only CHOLMOD's analysis, without factorising, and answers order 0 without calling CHOLMOD.
std::string describeCholmodAnalysis(const CsrSystem& s) {
    if (s.n == 0) return "order 0";
    const ZeroBased z(s);
    cholmod_common common;
    cholmod_start(&common);
    common.print = 0;
    common.error_handler = nullptr;
    cholmod_sparse a = borrowedSymmetric(s, z);
    cholmod_factor* l = cholmod_analyze(&a, &common);
    std::ostringstream out;
    if (l == nullptr) {
        out << "analysis failed, status " << common.status;
    } else {
        // Indexed by CHOLMOD's ordering code; codes outside 0 to 6 print "?".
        static const char* orderings[] = {"natural", "given",  "AMD",        "METIS",
                                          "NESDIS",  "COLAMD", "postordered"};
        const int ordering = l->ordering;
        out << "ordering " << (ordering >= 0 && ordering <= 6 ? orderings[ordering] : "?")
            << ", nnz(L) " << static_cast<long>(common.lnz) << ", flops "
            << static_cast<long>(common.fl) << ", flops/nnz(L) "
            << static_cast<int>(common.fl / common.lnz) << ", AUTO -> "
            << (l->is_super ? "supernodal" : "simplicial");
    }
    cholmod_free_factor(&l, &common);
    cholmod_finish(&common);
    return out.str();
}

// dlsym with RTLD_DEFAULT searches every loaded object, so the result is 0 unless some loaded
// library exports this OpenBLAS entry point.
int openBlasThreads() {
    using GetThreads = int (*)();
    auto get = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    return get != nullptr ? get() : 0;
}

bool setOpenBlasThreads(int threads) {
    using SetThreads = void (*)(int);
    auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    if (set == nullptr) return false;
    set(threads);
    return true;
}

ThreadSettings threadSettings() {
    using GetLevels = int (*)();
    auto levels = reinterpret_cast<GetLevels>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
    ThreadSettings settings;
    settings.openBlasThreads = openBlasThreads();
    if (levels != nullptr) settings.ompMaxActiveLevels = levels();
    return settings;
}

// The defaults 0 and -1 mean the setting could not be read, so they are skipped rather than
// applied. Each setting is restored only when its setter resolves.
void restoreThreadSettings(const ThreadSettings& settings) {
    using SetLevels = void (*)(int);
    auto levels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (settings.openBlasThreads > 0) setOpenBlasThreads(settings.openBlasThreads);
    if (levels != nullptr && settings.ompMaxActiveLevels >= 0) levels(settings.ompMaxActiveLevels);
}

std::string describeThreadSettings(const ThreadSettings& settings) {
    std::ostringstream out;
    out << "OpenBLAS threads " << settings.openBlasThreads << ", OpenMP max active levels "
        << settings.ompMaxActiveLevels;
    return out.str();
}

// Any BLAS without openblas_get_config is reported as "reference". dladdr then names the file that
// supplies dgemm_, when that symbol resolves.
std::string loadedBlasDescription() {
    std::ostringstream out;
    using GetConfig = char* (*)();
    auto config = reinterpret_cast<GetConfig>(dlsym(RTLD_DEFAULT, "openblas_get_config"));
    if (config != nullptr) {
        out << "OpenBLAS (" << config() << "), threads " << openBlasThreads();
    } else {
        out << "reference";
    }
    Dl_info info;
    void* dgemm = dlsym(RTLD_DEFAULT, "dgemm_");
    if (dgemm != nullptr && dladdr(dgemm, &info) != 0 && info.dli_fname != nullptr)
        out << ", dgemm_ from " << info.dli_fname;
    return out.str();
}
