#pragma once
// Shared libraries opened while the program runs, for a feature few runs use whose library costs
// every run memory and start-up time when linked (the titles lookup's network library).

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
