#include "shell/particle_file.h"

#include "simulation/pbf.h"

namespace {

// Extracts into a temporary: a failed extraction zeroes (or saturates) its target,
// and the file's contract is that a value whose number is missing or malformed
// keeps what it had. Once the stream has failed every later value keeps its own.
void readInto(std::istream& in, double& target) {
    double value;
    if (in >> value) target = value;
}

}  // namespace

void readParticleState(PBF& pbf, std::istream& in) {
    for (Particle& p : pbf.particles) {
        readInto(in, p.pos.x);
        readInto(in, p.pos.y);
        p.neighbours.clear();
    }
    for (Particle& p : pbf.particles) {
        readInto(in, p.vel.x);
        readInto(in, p.vel.y);
        p.vel.x *= 0.6;
        p.vel.y *= 0.6;
    }
    // The lists were emptied above; the search appends to them.
    pbf.findNeighbours();
}
