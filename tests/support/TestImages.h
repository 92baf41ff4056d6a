#pragma once
// Pictures for the cover tests: the bytes of a JPEG or a PNG whose header gives the size asked
// for. Their image data is a token, as nothing in the program decodes a cover.

#include <cstdint>
#include <string>

// Start of image, a JFIF segment, a baseline frame of 3 components at 8 bits, end of image.
std::string TestJpeg(uint16_t width, uint16_t height);
// Signature, an RGB IHDR at 8 bits, an empty IDAT and IEND.
std::string TestPng(uint32_t width, uint32_t height);
