#pragma once

#include <cstdint>
#include <vector>

// Positions and velocities in world units (the world is the square -1..1).
struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
inline Vec2 operator/(Vec2 a, double s) { return {a.x / s, a.y / s}; }
inline Vec2& operator+=(Vec2& a, Vec2 b) {
    a.x += b.x;
    a.y += b.y;
    return a;
}
inline Vec2& operator-=(Vec2& a, Vec2 b) {
    a.x -= b.x;
    a.y -= b.y;
    return a;
}

struct Particle {
    Vec2 pos;                         // position
    Vec2 prevPos;                     // position at the start of the current step
    Vec2 vel;                         // velocity, world units per unit of simulated time
    double restDensity = 0.0;         // 5.0 once the particle set is built
    double nearDensity = 0.0;         // sum of q^3 over kernel neighbours (last projection)
    double density = 0.0;             // sum of q^2 over kernel neighbours (last projection)
    std::vector<int32_t> neighbours;  // particles within 3 kernel radii, ascending
};
