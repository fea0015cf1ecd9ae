#pragma once

#include "shell/frozen_rotation.h"

// The scene decorations' process-wide state. The sky box keeps none; the disc keeps
// the rotation it draws with.
namespace decorationState {

// The disc's rotation (GLImage::draw): sceneRotation as it was at the disc's first
// draw, kept for the rest of the run. The contour view keeps a copy of its own.
inline FrozenRotation frozenRotation;

// Puts the above back as a fresh process has it. Only tests call this.
inline void resetForTests() { frozenRotation = FrozenRotation(); }

}  // namespace decorationState
