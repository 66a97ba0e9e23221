#pragma once
// The picture size an image file declares in its header, read without
// decoding it: PNG (IHDR), JPEG (the first frame marker), GIF (logical
// screen) and BMP (info header).

#include <string>

// Width and height from the header of a PNG, JPEG, GIF or BMP image; false
// for anything else.
bool ReadImageHeaderSize(const std::string& bytes, int& width, int& height);
