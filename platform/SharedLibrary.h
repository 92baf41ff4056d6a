#pragma once
// Shared libraries opened while the program runs, for a feature few runs use whose library costs
// every run memory and start-up time when linked (the titles lookup's network library, FFmpeg's
// codecs, aubio, the video's fonts).

#include <string>
#include <vector>

// Opens the library by its file name (a soname such as "libcurl.so.4", looked up as the dynamic
// linker does) and keeps it for the rest of the process. Null when it cannot be opened; error
// then says why.
void* OpenSharedLibrary(const std::string& name, std::string& error);

// Opens the first of the names that can be opened (the builds of one library under their
// sonames). Null when none can; error then gives every reason.
void* OpenFirstSharedLibrary(const std::vector<std::string>& names, std::string& error);

// The address of a symbol of an opened library, null when it has none.
void* SharedLibrarySymbol(void* library, const char* symbol);

// The functions of one or more libraries bound by name into a table of pointers (members declared
// as decltype(&function), so each keeps its header's type): Open each library, then Bind each of
// its functions. The first failure, in the user's language and naming the library and the loader's
// reason (or the missing function), is kept in Failure(); once there is one, later libraries are
// not opened and later functions stay null. A table is usable only when Failure() is empty.
class TSharedLibraryTable {
  public:
    // Opens the first of the names that opens (the library's sonames).
    void Open(const std::vector<std::string>& names);
    template <class F> void Bind(F& function, const char* symbol) {
        function = reinterpret_cast<F>(Symbol(symbol));
    }
    const std::string& Failure() const { return failure_; }

  private:
    void* Symbol(const char* symbol);
    void* library_ = nullptr;
    std::string name_;
    std::string failure_;
};
