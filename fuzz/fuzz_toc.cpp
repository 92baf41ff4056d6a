// Our cdrdao TOC reader on any text; what it accepts is checked as a disc the layer can read.
#include "fuzz/SheetFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzSheetReader(data, size, ReadTocSheet);
}
