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

void* OpenFirstSharedLibrary(const std::vector<std::string>& names, std::string& error) {
    std::string errors;
    for (const std::string& name : names) {
        std::string why;
        if (void* library = OpenSharedLibrary(name, why))
            return library;
        errors += (errors.empty() ? "" : "; ") + why;
    }
    error = errors;
    return nullptr;
}

void* SharedLibrarySymbol(void* library, const char* symbol) {
    return library != nullptr ? dlsym(library, symbol) : nullptr;
}
