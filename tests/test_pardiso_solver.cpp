#include <gtest/gtest.h>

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
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        {"exactly singular", {{0, 0, 1}, {0, 1, 2}, {1, 0, 2}, {1, 1, 4}}},
        // Singular in exact arithmetic; in doubles a pivot of rounding size is left.
        {"singular up to rounding",
         {{0, 0, 1},
          {0, 1, -third},
          {0, 2, -third},
          {0, 3, -third},
          {1, 0, -third},
          {1, 1, 1},
          {1, 2, -third},
          {1, 3, -third},
          {2, 0, -third},
          {2, 1, -third},
          {2, 2, 1},
          {2, 3, -third},
          {3, 0, -third},
          {3, 1, -third},
          {3, 2, -third},
          {3, 3, 1}}},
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
