#pragma once
// A system library that a backend opens the first time its service is used, instead of linking it:
// a program links every backend, and a linked library is loaded at every start, with everything it
// needs in turn (sound servers, printer discovery), whether or not the run ever plays a sound or
// prints. Each function is looked up by name into a pointer typed after the library's own header,
// so a call through it is checked like a direct one.
#include <dlfcn.h>

#include <optional>

namespace corvanta {

/// Points `function` at the library's function `name`; false when the library has none.
template <class Function>
bool find_function(void* library, Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(::dlsym(library, name));
    return function != nullptr;
}

/// The table of functions that `find` fills from the library of that file name ("libcups.so.2",
/// the name a linked program records); nothing when the library is not installed or lacks one of
/// them. The library stays loaded to the end of the process.
template <class Table>
std::optional<Table> open_library(const char* file_name, bool (*find)(void* library, Table&)) {
    void* library = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    Table table{};
    if (!find(library, table)) return std::nullopt;
    return table;
}

}  // namespace corvanta

/// find_function for a member of `table` named as the library's function it points at.
#define CORVANTA_FIND_FUNCTION(library, table, name) \
    ::corvanta::find_function(library, (table).name, #name)
