#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "surface/pardiso.h"

namespace {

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
