#pragma once
// The small picture of a saved drink the gallery shows: <name>.thumb.png
// beside <name>.png, written with it (see DialogSavePictureManager) or made
// once from it for a picture saved before thumbnails existed.
//
// Size: the picture fits a kThumbnailSide square, keeping its aspect, never
// enlarged. The gallery's cell shows a picture inside 0.84 of its 360 canvas
// units (302.4 units); the canvas is laid out for 1920 units of height, so on
// a 1440x2560 screen (the largest we lay out for) that is 302.4 x 2560 / 1920
// = 403.2 pixels: 404 pixels draw it at most 1:1 there and slightly reduced
// on every smaller screen.
//
// Everything here works on plain bytes and is safe on any thread.
#include <cstdint>
#include <string>
#include <vector>

constexpr int kThumbnailSide = 404;  // pixels, the longer side at most

// RGBA rows, top row first, pitch width * 4.
struct ThumbnailPixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// `topDownRgba` (w x h, rows `pitch` bytes apart, top row first) reduced to
// fit side x side with a box filter weighted by alpha (a transparent pixel
// adds no colour to its neighbours, so the drink's edge does not darken).
// A picture that already fits comes back unchanged.
ThumbnailPixels ShrinkToThumbnail(const uint8_t* topDownRgba, int w, int h, int pitch, int side = kThumbnailSide);

// "<dir>/Slush004.png" -> "<dir>/Slush004.thumb.png" (the picture path's
// ".png" replaced). The gallery lists only <prefix><digits>.png, so a
// thumbnail is never taken for a picture.
std::string ThumbnailPathFor(const std::string& picturePath);
