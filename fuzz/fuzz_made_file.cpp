// The check of whether a file in a shared file's place is one the program made, on any content
// under each name the program gives such files: the first byte picks the extension, the rest is
// the file. TagLib reads the audio and video kinds, which are the user's files until marked.
#include "tags/MadeFile.h"

#include "fuzz/FuzzFolder.h"

#include <array>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("made-file");
    static constexpr std::array<const char*, 9> extensions = {
        ".mp3", ".m4a", ".mp4", ".ogg", ".opus", ".flac", ".html", ".jpg", ".png"};
    if (size == 0)
        return 0;
    const std::string path = folder.Path() + "/intro" + extensions[data[0] % extensions.size()];
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    (void)IsMadeFile(path);
    return 0;
}
