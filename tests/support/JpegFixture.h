#pragma once

#include <functional>
#include <string>

// A JPEG written with libjpeg, for pictures that ImageMagick's resource
// policy will not make (or a benchmark makes in-process): fill writes row y
// (width * components bytes; 1 grey, 3 RGB).
std::string testJpeg(int width, int height, int components, int quality,
    const std::function<void(unsigned y, unsigned char* row)>& fill);

// A progressive JPEG of side x side, flat grey, as jpegtran writes it, then
// its last (empty) scan repeated until there are `scans` scans (0 leaves it
// as written); "" when jpegtran fails or writes no progressive picture.
std::string testManyScanJpeg(int side, int scans);
