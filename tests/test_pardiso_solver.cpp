#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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

}  // namespace
