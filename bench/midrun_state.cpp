/*
 * Writes a liquid's positions and then velocities as text that reads back bit for bit, reads such
 * text into an existing liquid whose particle count fixes how many pairs are expected, and records
 * a state by stepping a computation-only liquid. The recorder writes the state, then reads it into
 * a second liquid and compares every particle with the run, neighbour lists included, because the
 * reader searches them again.
 */
#include "bench/midrun_state.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>

#include "shell/particle_file.h"
#include "simulation/pbf.h"

void writeMidrunState(const PBF& pbf, std::ostream& out) {
    // max_digits10 makes every double read back as the same double.
    out << std::setprecision(std::numeric_limits<double>::max_digits10);
    for (const Particle& p : pbf.particles) out << p.pos.x << ' ' << p.pos.y << '\n';
    for (const Particle& p : pbf.particles) out << p.vel.x << ' ' << p.vel.y << '\n';
}

bool readMidrunState(PBF& pbf, std::istream& in) {
    for (Particle& p : pbf.particles) {
        if (!(in >> p.pos.x >> p.pos.y)) return false;
        p.prevPos = p.pos;
        p.neighbours.clear();
    }
    for (Particle& p : pbf.particles)
        if (!(in >> p.vel.x >> p.vel.y)) return false;
    // Anything past the last velocity means the file was recorded for another
    // particle count.
    double extra;
    // One more readable number means surplus data: a file from 1000 particles holds 4000 numbers,
    // and a 900-particle liquid reads only 3600 of them.
    if (in >> extra) return false;
    pbf.findNeighbours();
    return true;
}

bool recordMidrunState(const std::string& particleFile, int steps, const std::string& path) {
    std::ifstream in(particleFile);
    if (!in) {
        std::cerr << "cannot read " << particleFile << '\n';
        return false;
    }
    PBF pbf(nullptr);
    readParticleState(pbf, in);
    for (int s = 0; s < steps; ++s) pbf.step();
    std::ofstream out(path);
    writeMidrunState(pbf, out);
    // Closing flushes the file, so the check below also catches a write that fails only at the
    // end.
    out.close();
    if (!out) {
        std::cerr << "cannot write " << path << '\n';
        return false;
    }

    // The benchmarks must start from exactly the state the run reached.
    PBF check(nullptr);
    std::ifstream back(path);
    bool same = readMidrunState(check, back);
    // Keeping `same` in the loop condition stops the loop at the first particle that differs.
    for (size_t k = 0; same && k < pbf.particles.size(); ++k) {
        const Particle& a = pbf.particles[k];
        const Particle& b = check.particles[k];
        same = a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.vel.x == b.vel.x &&
               a.vel.y == b.vel.y && a.neighbours == b.neighbours;
    }
    if (!same) std::cerr << path << " does not read back as the state of the run\n";
    return same;
}
