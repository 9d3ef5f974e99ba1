// The torus: one frame of a rotating, shaded torus drawn in characters into a frame buffer.
//
// A plain function over a buffer and numbers: it knows nothing of the program's state or of the
// console, so the animation (app/cmd_torus.cpp), the tests and the benchmark call it alike.
#pragma once

#include <cstdint>

// Draws one frame into buffer[0, rows x columns), row-major (byte r x columns + c is row r,
// column c, both from 0). The torus is sampled at 629 x 629 surface points: both surface angles
// run 0, 0.01, 0.02, ... with 0.01f added in single precision per step; every point is projected
// through the rotation angles angleA and angleB (radians) and the scales and offsets (row =
// rowOffset + rowScale x depth x ..., column = columnOffset + columnScale x depth x ...,
// truncated towards zero). A point lands only inside 0 < row < rows and 0 < column < columns
// (row 0 and column 0 are never drawn) and only where it is nearer than what the cell already
// shows this frame; it writes one character of the ramp ".,-~:;=!|s+x*#$@" chosen by its
// brightness (index 0 to 11 with the program's constants).
//
// Writes only the cells the torus covers: the caller blanks the buffer before each call. Keeps
// its own depth buffer, cleared at every call. All arithmetic is 32-bit float, every formula
// evaluated left to right as written and rounded after every operation (no fused multiply-add),
// with the sines and cosines of the system's maths library (single precision, once per step of
// each loop): the frame is the same bytes as the plain double loop over the formulas gives, with
// either of its loops (AVX2 where the processor has it, else SSE2). Rows or columns of 0 or less
// draw nothing.
void Torus(char* buffer, int32_t rows, int32_t columns, float angleA, float angleB,
           int32_t rowOffset, int32_t columnOffset, int32_t columnScale, int32_t rowScale);
