#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "surface/pardiso.h"
#include "surface/pardiso_solver.h"
#include "surface/sparse_matrix.h"

namespace {

struct Triplet {
    int32_t row, col;
    double value;
};

// (A x)_r from the solver's own one-based CSR copy.
std::vector<double> multiply(const PardisoSolver& s, const std::vector<double>& x) {
    std::vector<double> y(s.ia.size() - 1, 0.0);
    for (size_t r = 0; r + 1 < s.ia.size(); ++r)
        for (int32_t k = s.ia[r] - 1; k < s.ia[r + 1] - 1; ++k)
            y[r] += s.values[k] * x[s.ja[k] - 1];
    return y;
}

TEST(PardisoSolver, TwoByTwoExampleBecomesOneBasedRows) {
    SparseMatrix m(2, 2);
    m.coeffRef(0, 0) += 4;
    m.coeffRef(1, 1) += 3;
    m.coeffRef(0, 1) += -1;
    PardisoSolver s;
    s.factorize(m);
    EXPECT_EQ(s.ia, (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(s.ja, (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(s.values, (std::vector<double>{4, -1, 3}));
    EXPECT_EQ(s.n, 2);
    EXPECT_EQ(s.phase, 12);
    EXPECT_EQ(s.nrhs, 0);
    EXPECT_EQ(s.error, 0);
    EXPECT_TRUE(s.factorized);
    EXPECT_EQ(s.mtype, 11);
}

TEST(PardisoSolver, CallsAskForDefaultSettingsOneFactorisationAndSilence) {
    // The solver is told to use its defaults (iparm all zero, whatever it held),
    // to keep one factorisation and use it (maxfct 1, mnum 1), and to print nothing
    // (msglvl 0). The layer behind it ignores iparm and msglvl, so only the wrapper's
    // own fields show what it passes.
    SparseMatrix m(1, 1);
    m.coeffRef(0, 0) += 2;
    PardisoSolver s;
    EXPECT_EQ(s.maxfct, 1);
    EXPECT_EQ(s.mnum, 1);
    EXPECT_EQ(s.msglvl, 0);
    EXPECT_FALSE(s.factorized);
    for (int32_t& p : s.iparm) p = 5;  // left over from some earlier use
    s.factorize(m);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(s.iparm[k], 0) << "iparm[" << k << "]";
    EXPECT_EQ(s.maxfct, 1);
    EXPECT_EQ(s.mnum, 1);
    EXPECT_EQ(s.msglvl, 0);
}

TEST(PardisoSolver, StoredZeroIsCopiedAndCountedInRowStarts) {
    SparseMatrix m(2, 2);
    m.coeffRef(0, 0) += 2;
    m.coeffRef(0, 1) += 1;
    m.coeffRef(0, 1) -= 1;
    m.coeffRef(1, 1) += 5;
    PardisoSolver s;
    s.setMatrix(m);
    EXPECT_EQ(s.ia, (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(s.ja, (std::vector<int32_t>{1, 2, 2}));
    EXPECT_EQ(s.values, (std::vector<double>{2, 0, 5}));
    EXPECT_FALSE(s.factorized);
}

TEST(PardisoSolver, ReleaseWithoutFactorizeMakesNoSolverCall) {
    resetPardisoCallCounts();
    {
        PardisoSolver s;
        s.release();
        s.release();
    }
    const PardisoCallCounts counts = pardisoCallCounts();
    EXPECT_EQ(counts.factorize + counts.solve + counts.release + counts.other, 0);
}

TEST(PardisoSolver, DestructionAfterFactorizeReleasesExactlyOnce) {
    SparseMatrix m(2, 2);
    m.coeffRef(0, 0) += 1;
    m.coeffRef(1, 1) += 1;
    resetPardisoCallCounts();
    {
        PardisoSolver s;
        s.factorize(m);
        EXPECT_EQ(pardisoCallCounts().held, 1);
    }
    const PardisoCallCounts counts = pardisoCallCounts();
    EXPECT_EQ(counts.factorize, 1);
    EXPECT_EQ(counts.release, 1);
    EXPECT_EQ(counts.held, 0);

    // An explicit release is the one release; destruction adds none.
    resetPardisoCallCounts();
    {
        PardisoSolver s;
        s.factorize(m);
        s.release();
        EXPECT_FALSE(s.factorized);
    }
    EXPECT_EQ(pardisoCallCounts().release, 1);
}

TEST(PardisoSolver, SecondFactorizeReleasesTheFirstBeforeReplacingIt) {
    SparseMatrix a(1, 1), b(1, 1);
    a.coeffRef(0, 0) += 2;
    b.coeffRef(0, 0) += 4;
    resetPardisoCallCounts();
    {
        PardisoSolver s;
        s.factorize(a);
        s.factorize(b);
        EXPECT_EQ(pardisoCallCounts().release, 1);
        EXPECT_EQ(pardisoCallCounts().held, 1);
        const double rhs = 2.0;
        double x = 0.0;
        s.solve(&rhs, &x);
        EXPECT_DOUBLE_EQ(x, 0.5);
    }
    EXPECT_EQ(pardisoCallCounts().release, 2);
    EXPECT_EQ(pardisoCallCounts().held, 0);
}

TEST(PardisoSolver, SolveMatchesKnownSolutionAndLeavesRhsAlone) {
    struct Case {
        const char* name;
        int32_t n;
        std::vector<Triplet> entries;  // accumulated in this order
        std::vector<double> x;
        bool cholesky;  // symmetric positive definite: the faster factorisation serves
    };
    const double ulp = std::nextafter(1.0, 2.0) - 1.0;
    // The unsymmetric case tells A x = b from A^T x = b: A^T x would be (5, 7, 23).
    const Case cases[] = {
        {"unsymmetric 3x3",
         3,
         {{2, 2, 5}, {0, 1, 1}, {1, 2, 4}, {0, 0, 2}, {2, 0, 1}, {1, 1, 3}},
         {1, 2, 3},
         false},
        {"symmetric tridiagonal",
         4,
         {{0, 0, 2},
          {0, 1, -1},
          {1, 0, -1},
          {1, 1, 2},
          {1, 2, -1},
          {2, 1, -1},
          {2, 2, 2},
          {2, 3, -1},
          {3, 2, -1},
          {3, 3, 2}},
         {1, -1, 0.5, 4},
         true},
        {"symmetric but for one ulp",
         2,
         {{0, 0, 2}, {0, 1, -1}, {1, 0, -1 - ulp}, {1, 1, 2}},
         {1, 2},
         false},
        // Positive diagonal, symmetric, yet indefinite (eigenvalues 3 and -1).
        {"symmetric indefinite", 2, {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 1}}, {1, -1}, false},
        {"needs pivoting (zero diagonal)", 2, {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}}, {3, -2}, false},
        {"one by one", 1, {{0, 0, -4}}, {0.25}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparseMatrix m(c.n, c.n);
        for (const Triplet& t : c.entries) m.coeffRef(t.row, t.col) += t.value;
        PardisoSolver s;
        const int64_t choleskyBefore = pardisoCallCounts().cholesky;
        s.factorize(m);
        ASSERT_EQ(s.error, 0);
        EXPECT_EQ(pardisoCallCounts().cholesky - choleskyBefore, c.cholesky ? 1 : 0);
        const std::vector<double> b = multiply(s, c.x);
        std::vector<double> rhs = b;
        std::vector<double> x(c.n, 0.0);
        s.solve(rhs.data(), x.data());
        EXPECT_EQ(s.error, 0);
        EXPECT_EQ(s.phase, 33);
        EXPECT_EQ(s.nrhs, 1);
        EXPECT_EQ(rhs, b);
        for (int32_t i = 0; i < c.n; ++i) EXPECT_NEAR(x[i], c.x[i], 1e-12) << "component " << i;
    }
}

TEST(PardisoSolver, LargeUnsymmetricSystemHasSmallResidual) {
    const int32_t n = 400;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int32_t> column(0, n - 1);
    SparseMatrix m(n, n);
    for (int32_t r = 0; r < n; ++r) {
        m.coeffRef(r, r) += 8.0;
        for (int k = 0; k < 6; ++k) m.coeffRef(r, column(random)) += value(random);
    }
    std::vector<double> b(n);
    for (double& v : b) v = value(random);
    PardisoSolver s;
    s.factorize(m);
    ASSERT_EQ(s.error, 0);
    std::vector<double> x(n, 0.0);
    s.solve(b.data(), x.data());
    ASSERT_EQ(s.error, 0);
    const std::vector<double> ax = multiply(s, x);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(ax[i], b[i], 1e-12) << "row " << i;
}

TEST(PardisoSolver, OrderZeroSystemMakesItsCallsHarmlessly) {
    SparseMatrix m(0, 0);
    resetPardisoCallCounts();
    {
        PardisoSolver s;
        s.factorize(m);
        EXPECT_EQ(s.ia, (std::vector<int32_t>{1}));
        EXPECT_TRUE(s.ja.empty());
        EXPECT_EQ(s.n, 0);
        EXPECT_EQ(s.error, 0);
        std::vector<double> rhs, x;
        s.solve(rhs.data(), x.data());
        EXPECT_EQ(s.error, 0);
    }
    const PardisoCallCounts counts = pardisoCallCounts();
    EXPECT_EQ(counts.factorize, 1);
    EXPECT_EQ(counts.solve, 1);
    EXPECT_EQ(counts.release, 1);
    EXPECT_EQ(counts.held, 0);
}

TEST(PardisoSolver, SingularMatrixFailsAndTheSolveWritesNothing) {
    struct Case {
        const char* name;
        std::vector<Triplet> entries;
    };
    const Case cases[] = {
        {"exactly singular", {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SparseMatrix m(static_cast<int32_t>(std::sqrt(c.entries.size())),
                       static_cast<int32_t>(std::sqrt(c.entries.size())));
        for (const Triplet& t : c.entries) m.coeffRef(t.row, t.col) += t.value;
        PardisoSolver s;
        s.factorize(m);
        EXPECT_EQ(s.error, -4);
        EXPECT_TRUE(s.factorized);  // set whatever the outcome, so the release still runs
        EXPECT_EQ(pardisoCallCounts().held, 0);
        const std::vector<double> rhs(m.rows, 1.0);
        std::vector<double> x(m.rows, 0.0);
        s.solve(rhs.data(), x.data());
        EXPECT_LT(s.error, 0);
        EXPECT_EQ(x, std::vector<double>(m.rows, 0.0));
    }
}

TEST(PardisoSolver, RoundedThirdsMakeANonsingularMatrixThatSolves) {
    // 1 on the diagonal and -1/3 elsewhere, 4 x 4: singular in exact arithmetic (rows
    // sum to 0), but 1/3 rounds down to 6004799503160661 * 2^-54, so in doubles every
    // row sums to exactly 2^-54 and the matrix is strictly diagonally dominant. A x = 1
    // then has the exact solution x = 2^54 (1, 1, 1, 1). Ill-conditioned (about 1e16),
    // yet it has an answer, and the layer must give it rather than refuse it.
    const double third = 1.0 / 3.0;
    SparseMatrix m(4, 4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) m.coeffRef(r, c) += r == c ? 1.0 : -third;
    PardisoSolver s;
    s.factorize(m);
    ASSERT_EQ(s.error, 0);
    const std::vector<double> rhs(4, 1.0);
    std::vector<double> x(4, 0.0);
    s.solve(rhs.data(), x.data());
    ASSERT_EQ(s.error, 0);
    const double twoTo54 = 18014398509481984.0;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(x[k] / twoTo54, 1.0, 1e-9) << "component " << k;
}

// A dense matrix handed to the pardiso layer as one-based CSR, zeros left out.
struct DenseSystem {
    std::vector<std::vector<double>> a;
    bool storeZeros = false;  // every entry of every row stored, zeros included

    void csr(std::vector<int32_t>& ia, std::vector<int32_t>& ja, std::vector<double>& v) const {
        ia.assign(1, 1);
        ja.clear();
        v.clear();
        for (const auto& row : a) {
            for (size_t c = 0; c < row.size(); ++c)
                if (storeZeros || row[c] != 0.0) {
                    ja.push_back(static_cast<int32_t>(c) + 1);
                    v.push_back(row[c]);
                }
            ia.push_back(static_cast<int32_t>(ja.size()) + 1);
        }
    }
};

// One call of the layer with the fixed arguments of an unsymmetric real matrix.
int32_t callLayer(void* pt[64], int32_t phase, const std::vector<int32_t>& ia,
                  const std::vector<int32_t>& ja, const std::vector<double>& a, const double* b,
                  double* x) {
    int32_t one = 1, mtype = 11, silent = 0, error = 99;
    const int32_t n = static_cast<int32_t>(ia.size()) - 1, nrhs = phase == 33 ? 1 : 0;
    std::vector<int32_t> perm(n, 0);
    int32_t iparm[64] = {};
    pardiso(pt, &one, &one, &mtype, &phase, &n, a.data(), ia.data(), ja.data(), perm.data(), &nrhs,
            iparm, &silent, b, x, &error);
    return error;
}

// Componentwise (Oettli-Prager) backward error max_i |b - A x|_i / (|A| |x| + |b|)_i:
// the smallest relative change of the entries of A and b that makes x exact. Unlike a
// norm of the residual it sees a row scaled by 1e-17 as clearly as any other.
double backwardError(const std::vector<std::vector<double>>& a, const std::vector<double>& x,
                     const std::vector<double>& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        long double residual = b[i], size = std::fabs(b[i]);
        for (size_t j = 0; j < x.size(); ++j) {
            residual -= static_cast<long double>(a[i][j]) * x[j];
            size += std::fabs(static_cast<long double>(a[i][j]) * x[j]);
        }
        worst = std::max(worst, static_cast<double>(std::fabs(residual) / size));
    }
    return worst;
}

TEST(PardisoLayer, BadlyScaledNonsingularSystemsSolve) {
    // Well-conditioned matrices M with small-integer solutions x0, scaled into
    // A = diag(r) M diag(c); then A x = b with b = diag(r) (M x0) has the solution
    // x_j = x0_j / c_j. Scaling changes neither whether A is singular nor how hard the
    // system really is, so every row must solve.
    const std::vector<std::vector<double>> twoByTwo = {{2, 1}, {1, 3}};
    const std::vector<std::vector<double>> tridiagonal = {{4, 1, 0}, {1, 4, 1}, {0, 1, 4}};
    // Unsymmetric, with a zero diagonal so that rows must be exchanged.
    const std::vector<std::vector<double>> pivoting = {{0, 2, 1}, {3, 0, 1}, {1, 1, 5}};
    // Symmetric positive definite: tried with Cholesky before the LU.
    const std::vector<std::vector<double>> spd = {
        {4, -1, 0, -1}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {-1, 0, -1, 4}};
    struct Case {
        const char* name;
        const std::vector<std::vector<double>>* m;
        std::vector<double> x0, r, c;
        int cholesky = 0;  // 1 Cholesky must serve, 0 the LU, -1 either will do
    };
    const Case cases[] = {
        {"[[2 1] [1 3]], second row by 1e-17", &twoByTwo, {1, 1}, {1, 1e-17}, {1, 1}},
        {"[[2 1] [1 3]], first row by 1e17", &twoByTwo, {1, -2}, {1e17, 1}, {1, 1}},
        {"[[2 1] [1 3]], second column by 1e-17", &twoByTwo, {1, 1}, {1, 1}, {1, 1e-17}},
        {"[[2 1] [1 3]], rows and columns", &twoByTwo, {3, -1}, {1e-17, 1e17}, {1e17, 1e-17}},
        {"tridiagonal, last row by 1e-17", &tridiagonal, {1, 1, 1}, {1, 1, 1e-17}, {1, 1, 1}},
        {"tridiagonal, columns by 1e17 and 1e-17",
         &tridiagonal,
         {1, 2, 3},
         {1, 1, 1},
         {1e17, 1, 1e-17}},
        {"tridiagonal, rows and columns",
         &tridiagonal,
         {-1, 2, 1},
         {1e-17, 1e17, 1},
         {1, 1e-17, 1e17}},
        {"zero diagonal, middle row by 1e-17", &pivoting, {1, 2, 3}, {1, 1e-17, 1}, {1, 1, 1}},
        {"zero diagonal, first column by 1e17", &pivoting, {1, 2, 3}, {1, 1, 1}, {1e17, 1, 1}},
        {"zero diagonal, rows and columns",
         &pivoting,
         {2, -1, 1},
         {1e17, 1e-17, 1},
         {1e-17, 1e17, 1e-9}},
        {"positive definite, rows only (unsymmetric)",
         &spd,
         {1, 2, 3, 4},
         {1, 1e-17, 1, 1e17},
         {1, 1, 1, 1}},
        // The Cholesky path's own estimate of its pivots' spread is not blind to this
        // scaling; the LU may take over, but the system must solve either way.
        {"positive definite, symmetric scaling by 1e-9 and 1e9",
         &spd,
         {1, -1, 2, 1},
         {1, 1e-9, 1e9, 1},
         {1, 1e-9, 1e9, 1},
         -1},
        {"positive definite, mild symmetric scaling",
         &spd,
         {1, 2, 3, 4},
         {1, 4, 0.5, 2},
         {1, 4, 0.5, 2},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::vector<double>>& m = *c.m;
        const size_t n = m.size();
        DenseSystem system{m, false};
        std::vector<double> b(n), expected(n);
        for (size_t i = 0; i < n; ++i) {
            double mx0 = 0.0;  // exact: small integers
            for (size_t j = 0; j < n; ++j) mx0 += m[i][j] * c.x0[j];
            b[i] = c.r[i] * mx0;
            expected[i] = c.x0[i] / c.c[i];
            for (size_t j = 0; j < n; ++j) system.a[i][j] = c.r[i] * m[i][j] * c.c[j];
        }
        // A symmetric scaling stays exactly symmetric, as the Cholesky test asks.
        if (c.r == c.c)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < i; ++j) system.a[i][j] = system.a[j][i];
        std::vector<int32_t> ia, ja;
        std::vector<double> a;
        system.csr(ia, ja, a);

        void* pt[64] = {};
        const int64_t choleskyBefore = pardisoCallCounts().cholesky;
        const int32_t factorised = callLayer(pt, 12, ia, ja, a, nullptr, nullptr);
        EXPECT_EQ(factorised, 0);
        if (factorised != 0) continue;
        if (c.cholesky >= 0) {
            EXPECT_EQ(pardisoCallCounts().cholesky - choleskyBefore, c.cholesky);
        }
        std::vector<double> x(n, 0.0);
        const std::vector<double> rhs = b;
        EXPECT_EQ(callLayer(pt, 33, ia, ja, a, rhs.data(), x.data()), 0);
        EXPECT_EQ(rhs, b);
        EXPECT_LE(backwardError(system.a, x, b), 1e-12);
        // M's condition number is below 10, so each unknown is known to far better
        // than 1e-12 of itself.
        for (size_t j = 0; j < n; ++j)
            EXPECT_NEAR(x[j] / expected[j], 1.0, 1e-12) << "unknown " << j << ": " << x[j];
        EXPECT_EQ(callLayer(pt, -1, ia, ja, a, nullptr, nullptr), 0);
    }
}

TEST(PardisoLayer, SingularMatricesFailWhateverTheirScaling) {
    // Singular in any arithmetic: a row repeated, rows that are multiples by powers of
    // two (exact in doubles, so scaling cannot make them independent), stored zeros,
    // and patterns that no values could make nonsingular.
    const double tiny = std::ldexp(1.0, -60), huge = std::ldexp(1.0, 60);
    struct Case {
        const char* name;
        DenseSystem system;
    };
    const Case cases[] = {
        {"row repeated", {{{1, 2, 0}, {0, 3, 1}, {1, 2, 0}}, false}},
        {"second row 2^-60 times the first", {{{3, 5}, {3 * tiny, 5 * tiny}}, false}},
        {"column 2^60 times another", {{{1, 0, huge}, {2, 7, 2 * huge}, {4, 1, 4 * huge}}, false}},
        {"row of stored zeros", {{{2, 1}, {0, 0}}, true}},
        {"symmetric, positive diagonal, rank 1", {{{1, 1}, {1, 1}}, false}},
        {"row without entries", {{{2, 1, 0}, {0, 0, 0}, {0, 1, 3}}, false}},
        {"column without entries", {{{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}, false}},
        // Two rows with entries only in the first column: structural rank 2.
        {"two rows sharing one column", {{{1, 0, 0}, {2, 0, 0}, {3, 4, 5}}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.system.a.size());
        std::vector<int32_t> ia, ja;
        std::vector<double> a;
        c.system.csr(ia, ja, a);

        const int64_t heldBefore = pardisoCallCounts().held;
        void* pt[64] = {};
        EXPECT_EQ(callLayer(pt, 12, ia, ja, a, nullptr, nullptr), -4);
        for (void* p : pt) EXPECT_EQ(p, nullptr);
        EXPECT_EQ(pardisoCallCounts().held, heldBefore);
        const std::vector<double> b(n, 1.0);
        std::vector<double> x(n, 7.0);
        EXPECT_LT(callLayer(pt, 33, ia, ja, a, b.data(), x.data()), 0);
        EXPECT_EQ(x, std::vector<double>(n, 7.0));
    }
}

TEST(PardisoLayer, SolutionThatIsNotFiniteIsRefusedAndNotWritten) {
    // Nonsingular matrices whose solution for this b overflows or is NaN: the solve
    // reports -4 and leaves x as it was, on either factorisation.
    const double nan = std::nan("");
    struct Case {
        const char* name;
        DenseSystem system;
        std::vector<double> b;
    };
    const Case cases[] = {
        {"Cholesky: 1e-300 x = 1e300", {{{1e-300}}, false}, {1e300}},
        {"LU: -1e-300 x = 1e300", {{{-1e-300}}, false}, {1e300}},
        {"LU: NaN in b", {{{0, 2}, {3, 1}}, false}, {1, nan}},
        {"Cholesky: infinite b", {{{2, -1}, {-1, 2}}, false}, {1, HUGE_VAL}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.system.a.size();
        std::vector<int32_t> ia, ja;
        std::vector<double> a;
        c.system.csr(ia, ja, a);
        void* pt[64] = {};
        ASSERT_EQ(callLayer(pt, 12, ia, ja, a, nullptr, nullptr), 0);
        std::vector<double> x(n, 7.0);
        EXPECT_EQ(callLayer(pt, 33, ia, ja, a, c.b.data(), x.data()), -4);
        EXPECT_EQ(x, std::vector<double>(n, 7.0));
        EXPECT_EQ(callLayer(pt, -1, ia, ja, a, nullptr, nullptr), 0);
    }
}

TEST(PardisoLayer, InconsistentCallsReportNegativeErrors) {
    resetPardisoCallCounts();
    void* pt[64] = {};
    int32_t one = 1, mtype = 11, n = 2, error = 0;
    int32_t ia[3] = {1, 2, 3}, ja[2] = {1, 2}, perm[2] = {0, 0}, iparm[64] = {};
    double a[2] = {1, 1}, b[2] = {1, 1}, x[2] = {0, 0};
    int32_t zero = 0, badColumn[2] = {1, 3}, symmetric = -2, unknownPhase = 22, solvePhase = 33;

    // Solve with nothing factorised.
    pardiso(pt, &one, &one, &mtype, &solvePhase, &n, a, ia, ja, perm, &one, iparm, &zero, b, x,
            &error);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(x[0], 0.0);

    int32_t factorisePhase = 12;
    pardiso(pt, &one, &one, &mtype, &factorisePhase, &n, a, ia, badColumn, perm, &zero, iparm,
            &zero, nullptr, nullptr, &error);
    EXPECT_EQ(error, -1) << "column beyond n";
    pardiso(pt, &one, &one, &symmetric, &factorisePhase, &n, a, ia, ja, perm, &zero, iparm, &zero,
            nullptr, nullptr, &error);
    EXPECT_EQ(error, -1) << "matrix type other than real unsymmetric";
    pardiso(pt, &one, &one, &mtype, &unknownPhase, &n, a, ia, ja, perm, &zero, iparm, &zero,
            nullptr, nullptr, &error);
    EXPECT_EQ(error, -1) << "unsupported phase";
    EXPECT_EQ(pt[0], nullptr);
    EXPECT_EQ(pardisoCallCounts().held, 0);
    EXPECT_EQ(pardisoCallCounts().failed, 4);
    EXPECT_EQ(pardisoCallCounts().other, 1);
}

TEST(PardisoLayer, CholeskyTestAcceptsOnlyExactlySymmetricRowsWithPositiveDiagonal) {
    struct Case {
        const char* name;
        std::vector<int32_t> ia, ja;
        std::vector<double> a;
        bool expected;
    };
    const double nan = std::nan("");
    const double offByOneUlp = std::nextafter(-1.0, 0.0);
    // Variations on the tridiagonal [[4 -1 0] [-1 4 -1] [0 -1 4]].
    const Case cases[] = {
        {"symmetric positive definite",
         {1, 3, 6, 8},
         {1, 2, 1, 2, 3, 2, 3},
         {4, -1, -1, 4, -1, -1, 4},
         true},
        {"one coefficient one ulp off its mirror",
         {1, 3, 6, 8},
         {1, 2, 1, 2, 3, 2, 3},
         {4, -1, -1, 4, offByOneUlp, -1, 4},
         false},
        {"mirror entry missing", {1, 3, 5, 7}, {1, 2, 2, 3, 2, 3}, {4, -1, 4, -1, -1, 4}, false},
        {"stored zero on the diagonal",
         {1, 3, 6, 8},
         {1, 2, 1, 2, 3, 2, 3},
         {4, -1, -1, 0, -1, -1, 4},
         false},
        {"negative diagonal",
         {1, 3, 6, 8},
         {1, 2, 1, 2, 3, 2, 3},
         {4, -1, -1, -4, -1, -1, 4},
         false},
        {"diagonal entry missing", {1, 3, 5, 7}, {1, 2, 1, 3, 2, 3}, {4, -1, -1, -1, -1, 4}, false},
        // [[4 -1 -1] [-1 4 -1] [-1 -1 4]], every mirror present, row 1 out of column order.
        {"unsorted row",
         {1, 4, 7, 10},
         {1, 3, 2, 1, 2, 3, 1, 2, 3},
         {4, -1, -1, -1, 4, -1, -1, -1, 4},
         false},
        {"NaN off the diagonal, mirrored",
         {1, 3, 6, 8},
         {1, 2, 1, 2, 3, 2, 3},
         {4, nan, nan, 4, -1, -1, 4},
         false},
        {"NaN on the diagonal",
         {1, 3, 6, 8},
         {1, 2, 1, 2, 3, 2, 3},
         {4, -1, -1, nan, -1, -1, 4},
         false},
        {"column beyond n", {1, 3, 6, 8}, {1, 2, 1, 2, 4, 2, 3}, {4, -1, -1, 4, -1, -1, 4}, false},
        {"order 0", {1}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.ia.size()) - 1;
        EXPECT_EQ(isSymmetricWithPositiveDiagonal(n, c.ia.data(), c.ja.data(), c.a.data()),
                  c.expected);
    }
}

}  // namespace
