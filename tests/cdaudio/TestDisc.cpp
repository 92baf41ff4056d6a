#include "tests/cdaudio/TestDisc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string Tool() {
    const char* dir = std::getenv("VOZODAZ_TOOLS_DIR");
    return dir && *dir ? std::string(dir) + "/make-test-disc" : std::string(VOZODAZ_MAKE_TEST_DISC);
}

} // namespace

TestDiscFolder::TestDiscFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cdaudio-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    path_ = pattern;
}

TestDiscFolder::~TestDiscFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TestDiscFolder::Make(const std::string& name,
                                 const std::vector<std::string>& arguments) {
    const std::string output = path_ + "/" + name;
    std::string command = Quote(Tool());
    for (const auto& argument : arguments) {
        command += " " + Quote(argument);
    }
    command += " " + Quote(output) + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
}

std::string TestDiscFolder::Write(const std::string& name, const std::string& text) {
    const std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<uint8_t> ExpectedTrackPcm(int trackNumber, uint32_t sectors, uint32_t silentSectors) {
    std::vector<uint8_t> pcm(size_t{sectors + silentSectors} * TestDiscSignal::BytesPerSector, 0);
    TestDiscSignal::Fill(trackNumber, 0, pcm.data(),
                         size_t{sectors} * TestDiscSignal::BytesPerSector);
    return pcm;
}

void SetDiscImages(const std::string& list) {
    ::setenv("VOZODAZ_DISC_IMAGES", list.c_str(), 1);
}

void ClearDiscImages() {
    ::unsetenv("VOZODAZ_DISC_IMAGES");
}

// libcdio 2.1.0 leaks what it allocated for an image it then rejects. The layer hands it only cue
// sheets it wrote from what its own reader accepted; should libcdio still refuse one (the data
// file changed in between), the leak is not ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libcdio.so\n";
}
