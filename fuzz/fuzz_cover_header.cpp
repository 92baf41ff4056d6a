// The cover's header reader on any bytes: the input is the whole picture file.
#include "tags/CoverImage.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<TImageHeader> header = ReadImageHeader(bytes);
    // A picture it names has a size, and is one of the two kinds by its first bytes.
    if (header && (header->width == 0 || header->height == 0 || header->depth == 0 ||
                   (header->kind == TImageKind::Png) != (size > 0 && data[0] == 0x89) ||
                   (header->kind == TImageKind::Jpeg && (size < 2 || data[1] != 0xD8))))
        __builtin_trap();
    return 0;
}
