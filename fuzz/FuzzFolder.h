#pragma once
// A private folder in /tmp for a fuzz target's files, made on first use and removed with
// everything in it when the target ends normally (libFuzzer's exit after its runs), so that runs
// of the target leave nothing behind. A crash leaves it for whoever looks into the crash.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class FuzzFolder {
  public:
    // name: a word in the folder's name ("/tmp/vozodaz-fuzz-<name>-XXXXXX").
    explicit FuzzFolder(const std::string& name) : path_("/tmp/vozodaz-fuzz-" + name + "-XXXXXX") {
        if (::mkdtemp(path_.data()) == nullptr)
            std::abort();
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};
