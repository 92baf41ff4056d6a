#pragma once
// A fresh folder for one test, named after the test and removed with everything in it at the end.

#include <filesystem>
#include <string>

class TTempDir {
  public:
    // /tmp/vozodaz-<area>-<pid>-<test name>, emptied if it was left behind.
    explicit TTempDir(const std::string& area);
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string String() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};
