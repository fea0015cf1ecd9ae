#include "simulation/pbf.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "surface/membrance_grid.h"

namespace {

// 25 lattice spacings of 0.04 span the width 1 of the starting square.
constexpr int latticeSide = 26;
constexpr double latticeSpacing = 0.04;
constexpr double wallRadius = 0.8;
constexpr double damping = 0.995;
// Squared twice on purpose: the near-density push is 0.027^2 * nearDensity, a
// much gentler term than 0.027 * nearDensity would be.
constexpr double nearCoefficient = 0.027;
// Distances at or below this count as coincident: their direction is undefined.
constexpr double minDistance = 1e-8;

double length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A move longer than the kernel radius would jump a particle past its whole
// neighbourhood in one pass; it is shortened to half the radius instead.
Vec2 cutLongMove(Vec2 move, double h) {
    const double len = length(move);
    if (len > h) return move / len * h / 2.0;
    return move;
}

// The point of the wall in the direction of a position whose length overflows a
// double. The largest component is scaled to one first (an infinite component
// counts as one and the finite other as none), so the length is at most sqrt(2)
// and the wall's own division then applies without overflow.
Vec2 onWallTowards(Vec2 pos) {
    Vec2 dir;
    if (std::isinf(pos.x) || std::isinf(pos.y)) {
        dir.x = std::isinf(pos.x) ? std::copysign(1.0, pos.x) : 0.0;
        dir.y = std::isinf(pos.y) ? std::copysign(1.0, pos.y) : 0.0;
    } else {
        const double largest = std::max(std::abs(pos.x), std::abs(pos.y));
        dir = pos / largest;
    }
    return dir / (length(dir) * 1.25);
}

}  // namespace

PBF::PBF(const MembranceGridGraphics* graphics) {
    particles.resize(latticeSide * latticeSide);
    for (int i = 0; i < latticeSide; ++i) {
        for (int j = 0; j < latticeSide; ++j) {
            Particle& p = particles[i * latticeSide + j];
            p.pos = {j * latticeSpacing - 0.5, i * latticeSpacing - 0.5};
            p.prevPos = p.pos;
        }
    }
    for (Particle& p : particles) p.restDensity = 5.0;
    kernelRadius = 0.12;
    timeStep = 0.005;
    findNeighbours();
    grid = std::make_shared<MembranceGrid>(graphics);
    std::cout << "#Particles:" << particles.size() << std::endl;
}

void PBF::step() {
    for (Particle& p : particles) {
        p.prevPos = p.pos;
        p.pos += p.vel * timeStep;
    }

    projectDensity();

    for (Particle& p : particles) {
        const double r = length(p.pos);
        // Dividing by r / 0.8 lands the particle on the wall in the same direction.
        // So far out that the length overflowed, dividing by infinity would drop the
        // particle at the origin (or make NaN of an infinite component) instead of
        // bringing it back. A NaN position fails both tests and stays as it is.
        if (std::isinf(r))
            p.pos = onWallTowards(p.pos);
        else if (r > wallRadius)
            p.pos = p.pos / (r * 1.25);
        // Taken after the wall, so the wall's push shows up in the velocity.
        p.vel = (p.pos - p.prevPos) / timeStep * damping;
        p.neighbours.clear();  // keeps the storage for the next search
    }

    findNeighbours();

    grid->splatParticles(*this, float(kernelRadius));
    grid->update();
}

void PBF::projectDensity() {
    const double h = kernelRadius;
    // Most listed neighbours (found within three kernel radii) lie outside the kernel.
    // A squared distance clearly beyond h rejects them without the square root; the
    // margin keeps every borderline pair for the exact test, so nothing changes.
    const double clearlyOutside = h * h * (1.0 + 1e-9);
    for (Particle& pi : particles) {
        pi.density = 0.0;
        pi.nearDensity = 0.0;
        Vec2 gradientSum;
        double squaredGradients = 0.0;
        for (int32_t j : pi.neighbours) {
            const Vec2 d = pi.pos - particles[j].pos;
            const double squared = d.x * d.x + d.y * d.y;
            if (!(squared < clearlyOutside)) continue;
            const double r = std::sqrt(squared);
            if (!(r > minDistance && r < h)) continue;
            const double q = 1.0 - r / h;
            pi.density += q * q;
            pi.nearDensity += q * q * q;
            const Vec2 g = d / r * (-2.0 / h * q);
            gradientSum += g;
            squaredGradients += g.x * g.x + g.y * g.y;
        }

        // Not clamped: below the rest density lambda is positive and the pass
        // pulls the neighbourhood together, which keeps the pool cohesive.
        const double lambda = -(pi.density - pi.restDensity) /
                              (gradientSum.x * gradientSum.x + gradientSum.y * gradientSum.y +
                               1e-8 + squaredGradients);

        // Gauss-Seidel: neighbours move at once, so later particles see the moves.
        Vec2 own;
        for (int32_t j : pi.neighbours) {
            Particle& pj = particles[j];
            const Vec2 d = pi.pos - pj.pos;
            const double squared = d.x * d.x + d.y * d.y;
            if (!(squared < clearlyOutside)) continue;
            const double r = std::sqrt(squared);
            if (!(r > minDistance && r < h)) continue;
            const double q = 1.0 - r / h;
            const Vec2 u = d / r;
            Vec2 move = (u * (lambda * 2.0 / h * q) -
                         u * (pi.nearDensity * nearCoefficient * nearCoefficient * q * q)) /
                        2.0;
            move = cutLongMove(move, h);
            pj.pos += move;
            own -= move;
        }
        pi.pos += cutLongMove(own, h);
    }
}

void PBF::findNeighbours() {
    const double searchRadius = kernelRadius * 3;
    // Every pair is tested. The squared distance settles all pairs clearly inside or
    // outside the radius without a square root; the thin band between the two
    // margins gets the exact test, so the lists are exactly those of the exact test.
    const double clearlyInside = searchRadius * searchRadius * (1.0 - 1e-9);
    const double clearlyOutside = searchRadius * searchRadius * (1.0 + 1e-9);
    const int32_t count = int32_t(particles.size());
    for (int32_t i = 0; i < count; ++i) {
        Particle& pi = particles[i];
        for (int32_t j = i + 1; j < count; ++j) {
            const double dx = pi.pos.x - particles[j].pos.x;
            const double dy = pi.pos.y - particles[j].pos.y;
            const double squared = dx * dx + dy * dy;
            if (!(squared < clearlyOutside)) continue;
            if (squared > clearlyInside && !(std::sqrt(squared) - searchRadius < 0)) continue;
            pi.neighbours.push_back(j);
            particles[j].neighbours.push_back(i);
        }
    }
}
