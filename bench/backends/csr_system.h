#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One linear system A x = b as the solver layer hands it on: A square of order n in
// one-based compressed sparse rows (ia has n + 1 row starts beginning at 1, ja the
// one-based column of every coefficient, strictly ascending within a row), b n doubles.
struct CsrSystem {
    std::string name;
    int32_t n = 0;
    std::vector<int32_t> ia{1};
    std::vector<int32_t> ja;
    std::vector<double> a;
    std::vector<double> b;

    int32_t nonZeros() const { return ia.back() - 1; }
};

// y = A x for the one-based CSR of system; x and y hold n doubles each.
void multiply(const CsrSystem& system, const double* x, double* y);

// |A x - b|_2 / |b|_2 (|A x - b|_2 when b is zero).
double relativeResidual(const CsrSystem& system, const std::vector<double>& x);
