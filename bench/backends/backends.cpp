#include "bench/backends/backends.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include <cholmod.h>
#include <klu.h>
#include <umfpack.h>

void multiply(const CsrSystem& system, const double* x, double* y) {
    for (int32_t r = 0; r < system.n; ++r) {
        double sum = 0.0;
        for (int32_t p = system.ia[r] - 1; p < system.ia[r + 1] - 1; ++p) sum += system.a[p] * x[system.ja[p] - 1];
        y[r] = sum;
    }
}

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

const std::vector<Backend>& allBackends() {
    static const std::vector<Backend> backends = {
        Backend::Umfpack,           Backend::UmfpackTransposed, Backend::Klu,
        Backend::CholmodSimplicial, Backend::CholmodSupernodal, Backend::CholmodAuto,
    };
    return backends;
}

const char* backendName(Backend backend) {
    switch (backend) {
    case Backend::Umfpack: return "umfpack";
    case Backend::UmfpackTransposed: return "umfpack_transposed";
    case Backend::Klu: return "klu";
    case Backend::CholmodSimplicial: return "cholmod_simplicial";
    case Backend::CholmodSupernodal: return "cholmod_supernodal";
    case Backend::CholmodAuto: return "cholmod_auto";
    }
    return "?";
}

const char* solvePathName(SolvePath path) {
    switch (path) {
    case SolvePath::Empty: return "empty";
    case SolvePath::Lu: return "lu";
    case SolvePath::Cholesky: return "cholesky";
    case SolvePath::LuNotSymmetric: return "lu (not symmetric)";
    case SolvePath::LuNoCholesky: return "lu (no Cholesky: not positive definite)";
    case SolvePath::Failed: return "FAILED";
    }
    return "?";
}

SymmetryCheck checkSymmetry(int32_t n, const int32_t* ia, const int32_t* ja, const double* a) {
    SymmetryCheck result;
    // nextLower[j]: the first entry of row j left of the diagonal that no row above has
    // matched yet. Rows are visited top-down, so the upper entries (i, j), i < j, reach
    // row j in ascending i, which is exactly the order of row j's lower entries when its
    // columns ascend; one cursor per row therefore matches every pair in one pass.
    std::vector<int32_t> nextLower(n);
    for (int32_t i = 0; i < n; ++i) nextLower[i] = ia[i] - 1;
    bool positiveDiagonal = true;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t end = ia[i + 1] - 1;
        int32_t p = nextLower[i];
        // Everything left of the diagonal must have been matched by the rows above.
        if (p < end && ja[p] - 1 < i) return result;
        bool hasDiagonal = false;
        for (; p < end; ++p) {
            const int32_t j = ja[p] - 1;
            if (j < 0 || j >= n) return result;
            if (p > nextLower[i] && ja[p] <= ja[p - 1]) return result; // unsorted or repeated
            if (j == i) {
                hasDiagonal = true;
                if (!(a[p] > 0.0)) positiveDiagonal = false;
                continue;
            }
            const int32_t q = nextLower[j];
            // a[q] != a[p] also rejects NaN, which no factorisation should be trusted with.
            if (q >= ia[j + 1] - 1 || ja[q] - 1 != i || a[q] != a[p]) return result;
            nextLower[j] = q + 1;
        }
        if (!hasDiagonal) positiveDiagonal = false;
    }
    result.symmetric = true;
    result.positiveDiagonal = positiveDiagonal;
    return result;
}

namespace {

// SuiteSparse reads zero-based indices; the layer's arrays are one-based.
struct ZeroBased {
    std::vector<int32_t> p;
    std::vector<int32_t> i;
    explicit ZeroBased(const CsrSystem& s) : p(s.n + 1), i(s.nonZeros()) {
        for (int32_t r = 0; r <= s.n; ++r) p[r] = s.ia[r] - 1;
        for (int32_t k = 0; k < s.nonZeros(); ++k) i[k] = s.ja[k] - 1;
    }
};

// The compressed arrays hold A^T in column form (A's rows are its columns), so the
// solve asks for A^T's transpose: A itself.
SolvePath solveUmfpackAt(const CsrSystem& s, const ZeroBased& z, std::vector<double>& x) {
    void* symbolic = nullptr;
    void* numeric = nullptr;
    int status = umfpack_di_symbolic(s.n, s.n, z.p.data(), z.i.data(), s.a.data(), &symbolic, nullptr, nullptr);
    if (status == UMFPACK_OK)
        status = umfpack_di_numeric(z.p.data(), z.i.data(), s.a.data(), symbolic, &numeric, nullptr, nullptr);
    umfpack_di_free_symbolic(&symbolic);
    if (status == UMFPACK_OK)
        status = umfpack_di_solve(UMFPACK_At, z.p.data(), z.i.data(), s.a.data(), x.data(), s.b.data(), numeric,
                                  nullptr, nullptr);
    umfpack_di_free_numeric(&numeric);
    return status == UMFPACK_OK ? SolvePath::Lu : SolvePath::Failed;
}

SolvePath solveUmfpackTransposed(const CsrSystem& s, std::vector<double>& x) {
    // Counting sort of the CSR into true compressed columns of A.
    const int32_t nnz = s.nonZeros();
    std::vector<int32_t> cp(s.n + 1, 0), ci(nnz);
    std::vector<double> cx(nnz);
    for (int32_t k = 0; k < nnz; ++k) ++cp[s.ja[k]];
    for (int32_t c = 0; c < s.n; ++c) cp[c + 1] += cp[c];
    std::vector<int32_t> fill(cp.begin(), cp.end() - 1);
    for (int32_t r = 0; r < s.n; ++r)
        for (int32_t k = s.ia[r] - 1; k < s.ia[r + 1] - 1; ++k) {
            const int32_t dst = fill[s.ja[k] - 1]++;
            ci[dst] = r;
            cx[dst] = s.a[k];
        }
    void* symbolic = nullptr;
    void* numeric = nullptr;
    int status = umfpack_di_symbolic(s.n, s.n, cp.data(), ci.data(), cx.data(), &symbolic, nullptr, nullptr);
    if (status == UMFPACK_OK)
        status = umfpack_di_numeric(cp.data(), ci.data(), cx.data(), symbolic, &numeric, nullptr, nullptr);
    umfpack_di_free_symbolic(&symbolic);
    if (status == UMFPACK_OK)
        status = umfpack_di_solve(UMFPACK_A, cp.data(), ci.data(), cx.data(), x.data(), s.b.data(), numeric, nullptr,
                                  nullptr);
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
    bool ok = numeric != nullptr && common.status == KLU_OK;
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
SolvePath solveCholmod(const CsrSystem& s, const ZeroBased& z, int supernodal, std::vector<double>& x) {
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

    // Borrowed arrays: CHOLMOD only reads them; nothing here is freed through CHOLMOD.
    // The matrix is symmetric, so its compressed rows are also its compressed columns;
    // stype 1 has CHOLMOD read the upper triangle and ignore the rest.
    cholmod_sparse a{};
    a.nrow = static_cast<size_t>(s.n);
    a.ncol = static_cast<size_t>(s.n);
    a.nzmax = static_cast<size_t>(s.nonZeros());
    a.p = const_cast<int32_t*>(z.p.data());
    a.i = const_cast<int32_t*>(z.i.data());
    a.x = const_cast<double*>(s.a.data());
    a.stype = 1;
    a.itype = CHOLMOD_INT;
    a.xtype = CHOLMOD_REAL;
    a.dtype = CHOLMOD_DOUBLE;
    a.sorted = 1;
    a.packed = 1;

    SolvePath path = SolvePath::Failed;
    cholmod_factor* l = cholmod_analyze(&a, &common);
    if (l != nullptr) {
        const int ok = cholmod_factorize(&a, l, &common);
        if (common.status == CHOLMOD_NOT_POSDEF || (ok && l->minor < l->n)) {
            path = SolvePath::LuNoCholesky;
        } else if (ok && common.status == CHOLMOD_OK) {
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
    case Backend::CholmodSimplicial: return CHOLMOD_SIMPLICIAL;
    case Backend::CholmodSupernodal: return CHOLMOD_SUPERNODAL;
    default: return CHOLMOD_AUTO;
    }
}

} // namespace

SolvePath solveSystem(Backend backend, const CsrSystem& s, std::vector<double>& x) {
    x.assign(s.n, 0.0);
    if (s.n == 0) return SolvePath::Empty;
    if (backend == Backend::UmfpackTransposed) return solveUmfpackTransposed(s, x);
    const ZeroBased z(s);
    switch (backend) {
    case Backend::Umfpack: return solveUmfpackAt(s, z, x);
    case Backend::Klu: return solveKlu(s, z, x);
    default: break;
    }
    const SymmetryCheck check = checkSymmetry(s.n, s.ia.data(), s.ja.data(), s.a.data());
    SolvePath fallback = SolvePath::LuNotSymmetric;
    if (check.symmetric && check.positiveDiagonal) {
        const SolvePath path = solveCholmod(s, z, cholmodMode(backend), x);
        if (path == SolvePath::Cholesky) return path;
        // Not positive definite, or CHOLMOD failed otherwise: an LU still answers.
        fallback = SolvePath::LuNoCholesky;
    } else if (check.symmetric) {
        // A non-positive diagonal entry rules out positive definiteness at once.
        fallback = SolvePath::LuNoCholesky;
    }
    x.assign(s.n, 0.0);
    return solveUmfpackAt(s, z, x) == SolvePath::Lu ? fallback : SolvePath::Failed;
}

std::string describeCholmodAnalysis(const CsrSystem& s) {
    if (s.n == 0) return "order 0";
    const ZeroBased z(s);
    cholmod_common common;
    cholmod_start(&common);
    common.print = 0;
    common.error_handler = nullptr;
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
    cholmod_factor* l = cholmod_analyze(&a, &common);
    std::ostringstream out;
    if (l == nullptr) {
        out << "analysis failed, status " << common.status;
    } else {
        static const char* orderings[] = {"natural", "given", "AMD", "METIS", "NESDIS", "COLAMD", "postordered"};
        const int ordering = l->ordering;
        out << "ordering " << (ordering >= 0 && ordering <= 6 ? orderings[ordering] : "?") << ", nnz(L) "
            << static_cast<long>(common.lnz) << ", flops " << static_cast<long>(common.fl) << ", flops/nnz(L) "
            << static_cast<int>(common.fl / common.lnz) << ", AUTO -> " << (l->is_super ? "supernodal" : "simplicial");
    }
    cholmod_free_factor(&l, &common);
    cholmod_finish(&common);
    return out.str();
}

bool pinBlasThreads(int threads) {
    using SetThreads = void (*)(int);
    auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    if (set == nullptr) return false;
    set(threads);
    return true;
}

std::string loadedBlasDescription() {
    std::ostringstream out;
    using GetConfig = char* (*)();
    using GetThreads = int (*)();
    auto config = reinterpret_cast<GetConfig>(dlsym(RTLD_DEFAULT, "openblas_get_config"));
    auto threads = reinterpret_cast<GetThreads>(dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    if (config != nullptr) {
        out << "OpenBLAS (" << config() << ")";
        if (threads != nullptr) out << ", threads " << threads();
    } else {
        out << "reference";
    }
    Dl_info info;
    void* dgemm = dlsym(RTLD_DEFAULT, "dgemm_");
    if (dgemm != nullptr && dladdr(dgemm, &info) != 0 && info.dli_fname != nullptr) out << ", dgemm_ from " << info.dli_fname;
    return out.str();
}
