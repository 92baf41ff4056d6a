#include "tests/support/TestImages.h"

namespace {

std::string BigEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string PngChunk(const std::string& type, const std::string& data) {
    // The CRC is not checked by anything that reads these.
    return BigEndian(static_cast<uint32_t>(data.size()), 4) + type + data + std::string(4, '\0');
}

} // namespace

std::string TestJpeg(uint16_t width, uint16_t height) {
    std::string jpeg = "\xFF\xD8";
    jpeg += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5) + BigEndian(height, 2) + BigEndian(width, 2) +
            std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    jpeg += "\xFF\xD9";
    return jpeg;
}

std::string TestPng(uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR", BigEndian(width, 4) + BigEndian(height, 4) +
                                std::string("\x08\x02\x00\x00\x00", 5)) +
           PngChunk("IDAT", "") + PngChunk("IEND", "");
}
