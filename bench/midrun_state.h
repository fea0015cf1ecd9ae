#pragma once

#include <istream>
#include <ostream>
#include <string>

class PBF;

// The recorded mid-run particle state the stage benchmarks start from, kept in
// bench/state/midrun.txt. It has the layout of data/Frame/PBF.txt (the x and y of every
// position, one particle a line, then the x and y of every velocity) but holds the
// velocities as they are, not divided for the 0.6 that readParticleState applies, and
// every number with enough digits to come back bit for bit. Read it with
// readMidrunState, not readParticleState.

// Writes the positions and velocities of pbf's particles.
void writeMidrunState(const PBF& pbf, std::ostream& out);

// Sets the position, previous position and velocity of every particle of pbf from in,
// empties the neighbour lists and searches them again, as the end of a step leaves
// them. False (and pbf's particles unspecified) unless the file holds exactly two
// numbers a particle for positions and two for velocities.
bool readMidrunState(PBF& pbf, std::istream& in);

// Runs a computation-only liquid from the demo's particle file for `steps` steps and
// writes its state to path. False, with a message on stderr, when the particle file
// cannot be read or the state file cannot be written.
bool recordMidrunState(const std::string& particleFile, int steps, const std::string& path);
