#include "platform/SharedLibrary.h"

#include "platform/Translate.h"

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

void TSharedLibraryTable::Open(const std::vector<std::string>& names) {
    library_ = nullptr;
    if (!failure_.empty() || names.empty())
        return;
    name_ = names.front();
    std::string why;
    library_ = OpenFirstSharedLibrary(names, why);
    if (library_ == nullptr)
        failure_ = FormatText(Translate("SharedLibrary", "библиотека %1 не открывается: %2"),
                              {name_, why});
}

void* TSharedLibraryTable::Symbol(const char* symbol) {
    if (library_ == nullptr)
        return nullptr;
    void* address = SharedLibrarySymbol(library_, symbol);
    if (address == nullptr && failure_.empty()) {
        failure_ = FormatText(Translate("SharedLibrary", "в библиотеке %1 нет функции %2"),
                              {name_, symbol});
        library_ = nullptr;
    }
    return address;
}
