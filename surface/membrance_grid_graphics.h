#pragma once

class MembranceGrid;

// The GL half of a MembranceGrid, supplied by the drawing layer: each entry is the
// grid's own member that does that part, called on the grid. The computation never
// calls GL itself; a grid built without a table (nullptr) runs every stage of the
// pipeline and owns no GL object. The grid calls the entries in this order:
// loadGridShader and loadSurfaceShader before the grid is set up, createSurfaceBuffers
// as the last step of setting it up, uploadSurface after every rebuild, and
// deleteSurfaceBuffers from its destructor.
struct MembranceGridGraphics {
    void (MembranceGrid::*loadGridShader)();
    void (MembranceGrid::*loadSurfaceShader)();
    void (MembranceGrid::*createSurfaceBuffers)();
    void (MembranceGrid::*uploadSurface)();
    void (MembranceGrid::*deleteSurfaceBuffers)();

    // The program's table, of the GL layer (surface/membrance_grid_gl.cpp).
    static const MembranceGridGraphics openGL;
};
