#pragma once

#include <istream>

class PBF;

// Fills the particles of pbf from the initial particle state: the x and y of every
// position in particle order (each particle's neighbour list is emptied), then the
// x and y of every velocity, scaled by 0.6. Numbers past these are ignored; a value
// whose number is missing or malformed keeps what it had (velocities are still
// scaled). Ends with a neighbour search on the positions now held.
void readParticleState(PBF& pbf, std::istream& in);
