#pragma once

#include "shell/mat4.h"

// A draw's own copy of the scene rotation, taken at the draw's first call and kept
// for the rest of the run (the disc and the contour lines each hold one, so they
// keep the first frame's rotation while the drag turns the rest of the scene).
struct FrozenRotation {
    Mat4 rotation;       // the copy; meaningful once taken
    bool taken = false;  // false until the first draw

    // The rotation to draw with: `current` at the first call, that same copy after.
    const Mat4& hold(const Mat4& current) {
        if (!taken) {
            rotation = current;
            taken = true;
        }
        return rotation;
    }
};
