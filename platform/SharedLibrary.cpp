#include "platform/SharedLibrary.h"

#include <dlfcn.h>

void* OpenSharedLibrary(const std::string& name, std::string& error) {
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = why != nullptr ? why : name + ": cannot be opened";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* symbol) {
    return library != nullptr ? dlsym(library, symbol) : nullptr;
}
