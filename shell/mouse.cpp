#include "shell/mouse.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>

#include "shell/mat4.h"
#include "shell/scene_globals.h"
#include "shell/view.h"
#include "simulation/pbf.h"

int32_t mouseButton = 0;
int32_t lastMouseX = 0;
int32_t lastMouseY = 0;

void (*requestRedisplay)() = glutPostRedisplay;

namespace {

// The window library counts y downwards from the top row; the drags count upwards.
int32_t flippedY(int y) { return static_cast<int32_t>(windowHeight) - y - 1; }

// Pixel position to -1..1 across the window, in single precision on purpose.
float normalisedX(int x) {
    return static_cast<float>(x) / static_cast<float>(windowWidth) * 2.0f - 1.0f;
}
float normalisedY(int yf) {
    return static_cast<float>(yf) / static_cast<float>(windowHeight) * 2.0f - 1.0f;
}

struct SpherePoint {
    float x, y, z;
};

// Lifts a point onto the unit sphere; points outside the unit circle go to its rim.
SpherePoint lift(float u, float v) {
    const float d = u * u + v * v;
    if (d < 1.0f) return {u, v, static_cast<float>(std::sqrt(static_cast<double>(1.0f - d)))};
    const float length = static_cast<float>(std::sqrt(static_cast<double>(d)));
    return {u / length, v / length, 0.0f};
}

void push(int x, int y) {
    const int32_t yf = flippedY(y);
    const double nx = normalisedX(x);
    const double ny = normalisedY(yf);
    const int32_t dx = x - lastMouseX;
    const int32_t dy = yf - lastMouseY;
    if (scenePbf) {
        const double timeStep = scenePbf->timeStep;
        for (Particle& p : scenePbf->particles) {
            const double ex = p.pos.x - nx;
            const double ey = p.pos.y - ny;
            if (std::sqrt(ex * ex + ey * ey) < 0.2) {
                p.vel.x += (dx * timeStep) * 1.3;
                p.vel.y += (dy * timeStep) * 1.3;
            }
        }
    }
    // Moves on every step, so the next step's motion counts from here.
    lastMouseX = x;
    lastMouseY = yf;
}

void turn(int x, int y) {
    const int32_t yf = flippedY(y);
    const SpherePoint a = lift(normalisedX(x), normalisedY(yf));
    const SpherePoint b = lift(normalisedX(lastMouseX), normalisedY(lastMouseY));

    // b x a turns the previous point onto the current one, so the sphere follows
    // the pointer.
    double axisX = static_cast<double>(b.y) * a.z - static_cast<double>(b.z) * a.y;
    double axisY = static_cast<double>(b.z) * a.x - static_cast<double>(b.x) * a.z;
    double axisZ = static_cast<double>(b.x) * a.y - static_cast<double>(b.y) * a.x;
    const double length = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
    // Too small a turn keeps the previous point, so small motions add up. Written
    // as "not greater" so that a non-finite axis (a zero-sized window) turns nothing.
    if (!(length > static_cast<double>(1e-6f))) return;
    axisX /= length;
    axisY /= length;
    axisZ /= length;

    const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                       static_cast<double>(a.z) * b.z;
    // Rounding can push the cosine past 1; acos would then give NaN.
    const float cosine = std::clamp(static_cast<float>(dot), -1.0f, 1.0f);
    const float angle =
        static_cast<float>(std::acos(static_cast<double>(cosine))) / 3.141593f * 180.0f;

    // Applied after the rotation already held: the axes stay fixed in the view.
    const Vec3 axis{static_cast<float>(axisX), static_cast<float>(axisY),
                    static_cast<float>(axisZ)};
    sceneRotation = multiply(rotate(Mat4(1.0f), angle, axis), sceneRotation);
    lastMouseX = x;
    lastMouseY = yf;
    requestRedisplay();
}

}  // namespace

void mouse(int button, int state, int x, int y) {
    // Every event of every button decides what the next motion does.
    mouseButton = button;
    if ((button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON) && state == GLUT_DOWN) {
        lastMouseX = x;
        lastMouseY = flippedY(y);
    }
}

void motion(int x, int y) {
    if (mouseButton == GLUT_LEFT_BUTTON) {
        push(x, y);
    } else if (mouseButton == GLUT_RIGHT_BUTTON) {
        turn(x, y);
    }
}
