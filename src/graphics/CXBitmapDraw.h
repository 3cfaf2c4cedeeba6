// CXBitmapDraw.h - bitmap operations that work pixel by pixel through float RGBA: clearing a
// box, and drawing one bitmap into another over a quadrilateral with bilinear sampling.
//
// They serve occasional image resizing, not animation. Pixels that cannot be read count as
// zero, pixels that cannot be written are skipped; nothing is reported.
#pragma once

#include "graphics/Box2i.h"
#include "datanodes/Vector2.h"

class CXBitmap;

// Fills the box with transparent white (1, 1, 1, 0); nothing for a flagged or inverted box.
void ClearBitmapRect(CXBitmap& bitmap, const Box2i& box);

// Draws the source over the quadrilateral of the four points (destination pixels, clockwise
// on the screen: top-left, top-right, bottom-right, bottom-left for an upright rectangle),
// each corner taking the source position of its texture coordinate (0 the source's left or
// top edge, 1 its right or bottom edge). Samples wrap around the source's edges, also below
// 0. Each written pixel is the destination blended toward the sample by the sample's alpha,
// with alpha 1. A counter-clockwise quadrilateral draws nothing.
void DrawBitmapQuad(const CXBitmap& source,
                    CXBitmap& destination,
                    const Vector2 points[4],
                    const Vector2 textureCoordinates[4]);

// DrawBitmapQuad of the whole source onto the box's corners.
void DrawBitmapRect(CXBitmap& destination, const CXBitmap& source, const Box2i& box);
