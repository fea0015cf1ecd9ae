// Re-records the mid-run state of the stage benchmarks:
//   liquid_record_midrun [steps] [output]
// (defaults: 300 steps, bench/state/midrun.txt in the source tree), starting from the
// demo's data/Frame/PBF.txt as the program does.
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/midrun_state.h"

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::string path = argc > 2 ? argv[2] : LIQUID_MIDRUN_STATE;
    if (steps < 0) {
        std::cerr << "usage: " << argv[0] << " [steps >= 0] [output]\n";
        return 2;
    }
    if (!recordMidrunState(std::string(LIQUID_DATA_DIR) + "/Frame/PBF.txt", steps, path)) return 1;
    std::cout << "recorded the state after " << steps << " steps in " << path << '\n';
    return 0;
}
