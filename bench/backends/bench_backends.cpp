// Times one from-scratch solve (convert, analyse, factorise, solve, free) of the
// membrane height system with each direct-solver backend and with the program's own
// solver layer, on systems of a real run and on two synthetic discs, after checking
// every backend's answer against UMFPACK's.
//
// The first time the layer factorises, it pins OpenBLAS to one thread and keeps
// OpenMP's parallel regions on their calling thread, for the whole process. Those
// one-time settings are made before anything is checked or timed (capturing the run's
// systems steps the program's grid, whose height solve goes through the layer, and one
// more layer solve follows), and the settings the run started with are then put back:
// every row, the layer's included, runs under the run's own settings. In a run whose
// OpenBLAS has more than one thread the layer's row is left empty, since the layer never
// runs so in the program; it is checked after the timing instead, so that even a layer
// that made its settings again could not change the other rows.
//
// Own flags (after Google Benchmark's):
//   --steps=100,200,300,400,500   steps of the real run whose systems are captured
//   --data=DIR                    data directory holding Frame/PBF.txt
//   --check-only                  check correctness and exit
//   --pin-blas-threads=N          openblas_set_num_threads(N) at start, as the solver
//                                 layer does it in code (no effect on other BLAS)
// Exit status 1 when any backend gives a wrong answer on any system.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bench/backends/backends.h"
#include "bench/backends/height_system.h"
#include "surface/pardiso.h"

namespace {

constexpr double solutionTolerance = 1e-10;  // relative to UMFPACK's x, max norm
constexpr double residualTolerance = 1e-10;  // |A x - b| / |b|

CsrSystem fromDense(const std::string& name, const std::vector<std::vector<double>>& dense,
                    const std::vector<double>& b) {
    CsrSystem s;
    s.name = name;
    s.n = static_cast<int32_t>(dense.size());
    for (const auto& row : dense) {
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c] != 0.0) {
                s.ja.push_back(static_cast<int32_t>(c) + 1);
                s.a.push_back(row[c]);
            }
        s.ia.push_back(static_cast<int32_t>(s.ja.size()) + 1);
    }
    s.b = b;
    return s;
}

// Systems that every backend must still answer although no step produces them: they
// drive the symmetry check, the Cholesky refusal and the LU fallback, and the
// transposition of the compressed arrays.
std::vector<CsrSystem> guardSystems(const CsrSystem& symmetricBase) {
    std::vector<CsrSystem> systems;
    // Structurally unsymmetric: a backend that solves A^T x = b gets this one wrong.
    systems.push_back(
        fromDense("guard_unsymmetric_pattern", {{4, 1, 0}, {0, 3, 0}, {2, 0, 5}}, {6, 6, 17}));
    // Symmetric, positive diagonal, indefinite, with a tiny first pivot: a symmetric
    // factorisation without pivoting loses x[0] entirely; an LU with pivoting does not.
    systems.push_back(fromDense("guard_indefinite_tiny_pivot", {{1e-20, 1}, {1, 1}}, {1, 2}));
    systems.push_back(fromDense("guard_indefinite", {{1, 2}, {2, 1}}, {3, 3}));
    systems.push_back(fromDense("guard_negative_diagonal", {{-2, 1}, {1, 3}}, {-1, 4}));
    systems.push_back(fromDense("guard_missing_diagonal", {{0, 1}, {1, 0}}, {2, 3}));
    // A real height system with one coefficient nudged off symmetry by one unit in the
    // last place: only an exact test catches it.
    CsrSystem nudged = symmetricBase;
    nudged.name = "guard_height_off_by_one_ulp";
    for (int32_t p = nudged.ia[0] - 1; p < nudged.ia[1] - 1; ++p)
        if (nudged.ja[p] != 1) {
            nudged.a[p] = std::nextafter(nudged.a[p], 1.0);
            break;
        }
    systems.push_back(nudged);
    CsrSystem empty;
    empty.name = "guard_order_0";
    systems.push_back(empty);
    return systems;
}

double maxNorm(const std::vector<double>& v) {
    double m = 0.0;
    for (double e : v) m = std::max(m, std::abs(e));
    return m;
}

// Solves every system with each of backends, prints one line per pair, and returns the
// number of wrong answers.
int checkCorrectness(const std::vector<CsrSystem>& systems, const std::vector<Backend>& backends) {
    int failures = 0;
    std::printf("%-28s %-20s %-38s %12s %12s\n", "system", "backend", "path", "|x-x_umf|",
                "residual");
    for (const CsrSystem& s : systems) {
        std::vector<double> reference;
        const SolvePath referencePath = solveSystem(Backend::Umfpack, s, reference);
        const double referenceNorm = maxNorm(reference);
        for (Backend backend : backends) {
            std::vector<double> x;
            const SolvePath path = solveSystem(backend, s, x);
            double difference = 0.0;
            for (int32_t k = 0; k < s.n; ++k)
                difference = std::max(difference, std::abs(x[k] - reference[k]));
            if (referenceNorm > 0.0) difference /= referenceNorm;
            const double residual = s.n == 0 ? 0.0 : relativeResidual(s, x);
            const bool ok = path != SolvePath::Failed && referencePath != SolvePath::Failed &&
                            std::isfinite(difference) && std::isfinite(residual) &&
                            difference <= solutionTolerance && residual <= residualTolerance;
            std::printf("%-28s %-20s %-38s %12.3e %12.3e%s\n", s.name.c_str(), backendName(backend),
                        solvePathName(path), difference, residual, ok ? "" : "   <<<<<<<< WRONG");
            if (!ok) ++failures;
        }
    }
    return failures;
}

void describe(const CsrSystem& s) {
    const bool cholesky =
        isSymmetricWithPositiveDiagonal(s.n, s.ia.data(), s.ja.data(), s.a.data());
    std::printf("  %-20s n %5d  nnz %7d  exactly symmetric with positive diagonal %s\n",
                s.name.c_str(), s.n, s.nonZeros(), cholesky ? "yes" : "no");
    std::printf("  %-20s CHOLMOD: %s\n", "", describeCholmodAnalysis(s).c_str());
}

// Prints the verdict of a check; true when every answer was right.
bool reportCheck(int failures) {
    if (failures > 0) {
        std::fprintf(stderr,
                     "\n!!!!!!!! %d backend answer(s) WRONG (x off UMFPACK's by more than %.0e "
                     "relative, or residual above %.0e, or a failed solve); see the lines marked "
                     "WRONG above !!!!!!!!\n",
                     failures, solutionTolerance, residualTolerance);
        return false;
    }
    std::printf("All backends checked agree with UMFPACK within %.0e on every system.\n\n",
                solutionTolerance);
    return true;
}

std::vector<int> parseSteps(const char* list) {
    std::vector<int> steps;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) steps.push_back(std::atoi(item.c_str()));
    return steps;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<int> steps = {100, 200, 300, 400, 500};
    std::string dataDir = LIQUID_DATA_DIR;
    bool checkOnly = false;
    for (int k = 1; k < argc; ++k) {
        if (std::strncmp(argv[k], "--steps=", 8) == 0) {
            steps = parseSteps(argv[k] + 8);
        } else if (std::strncmp(argv[k], "--data=", 7) == 0) {
            dataDir = argv[k] + 7;
        } else if (std::strncmp(argv[k], "--pin-blas-threads=", 19) == 0) {
            setOpenBlasThreads(std::atoi(argv[k] + 19));
        } else if (std::strcmp(argv[k], "--check-only") == 0) {
            checkOnly = true;
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[k]);
            return 2;
        }
    }

    std::vector<CsrSystem> systems;
    for (double radius : {0.5, 0.6}) {
        TriMesh disc = discMesh(radius);
        char name[32];
        std::snprintf(name, sizeof name, "disc_r%.1f", radius);
        systems.push_back(heightSystemOf(disc, 2.0 / 99.0, name));
    }
    const ThreadSettings startSettings = threadSettings();
    const auto start = std::chrono::steady_clock::now();
    std::string note;
    for (CsrSystem& s : captureRunSystems(dataDir, steps, note)) systems.push_back(std::move(s));
    const double captureSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    {
        // Whatever was captured, the layer has made its one-time settings after this.
        std::vector<double> x;
        solveSystem(Backend::Layer, systems.front(), x);
    }
    const ThreadSettings layerSettings = threadSettings();
    restoreThreadSettings(startSettings);
    std::printf(
        "Thread settings: at start %s; after the layer's first use %s; "
        "set back to %s\n",
        describeThreadSettings(startSettings).c_str(),
        describeThreadSettings(layerSettings).c_str(),
        describeThreadSettings(threadSettings()).c_str());
    std::printf("BLAS: %s\n", loadedBlasDescription().c_str());
    std::printf("Real systems: %s, %.1f s to step and capture\n", note.c_str(), captureSeconds);
    for (const CsrSystem& s : systems) describe(s);

    // The layer always runs OpenBLAS on one thread; with more, its row would not be the
    // layer. A check alone times nothing, so the layer is checked with the rest there.
    const bool layerLast = !checkOnly && openBlasThreads() > 1;
    std::vector<Backend> backends;
    for (Backend backend : allBackends())
        if (!(layerLast && backend == Backend::Layer)) backends.push_back(backend);
    if (layerLast)
        std::printf(
            "OpenBLAS runs %d threads: the layer, which runs it on one, is left out of "
            "the timing and checked after it.\n",
            openBlasThreads());

    std::vector<CsrSystem> checked = systems;
    for (CsrSystem& s : guardSystems(systems.front())) checked.push_back(std::move(s));
    if (!reportCheck(checkCorrectness(checked, backends))) return 1;
    if (checkOnly) return 0;

    benchmark::AddCustomContext("blas", loadedBlasDescription());
    const char* threads = std::getenv("OPENBLAS_NUM_THREADS");
    benchmark::AddCustomContext("OPENBLAS_NUM_THREADS", threads ? threads : "unset");
    benchmark::AddCustomContext("real_systems", note);
    benchmark::AddCustomContext("layer",
                                layerLast ? "not timed (runs OpenBLAS on one thread)" : "timed");
    for (const CsrSystem& s : systems) {
        for (Backend backend : backends) {
            benchmark::RegisterBenchmark(
                ("cycle/" + std::string(backendName(backend)) + "/" + s.name).c_str(),
                [&s, backend](benchmark::State& state) {
                    std::vector<double> x;
                    for (auto _ : state) {
                        solveSystem(backend, s, x);
                        benchmark::DoNotOptimize(x.data());
                    }
                })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("symmetry_check/" + s.name).c_str(),
                                     [&s](benchmark::State& state) {
                                         for (auto _ : state) {
                                             bool cholesky = isSymmetricWithPositiveDiagonal(
                                                 s.n, s.ia.data(), s.ja.data(), s.a.data());
                                             benchmark::DoNotOptimize(cholesky);
                                         }
                                     })
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (layerLast) {
        std::printf("\nThe layer, after the timing:\n");
        if (!reportCheck(checkCorrectness(checked, {Backend::Layer}))) return 1;
        std::printf("BLAS after the layer's check: %s\n", loadedBlasDescription().c_str());
    }
    return 0;
}
