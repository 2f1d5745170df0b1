// rtmathlib: the C math library opened at the first use of one of its
// functions.
#include "rt_mathlib.h"

#include <cerrno>

#include <dlfcn.h>
#include <gnu/lib-names.h>

namespace {

// The library stays open until the process ends: the entries taken from it
// are kept by their callers.
void* mathLibrary() noexcept
{
    static void* const library = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
    return library;
}

} // namespace

void* RtMathEntry(const char* name) noexcept
{
    // Opening the library may leave errno set (paths tried before it is
    // found); a math function's caller sees only what the function sets.
    const int savedErrno = errno;
    void* const library = mathLibrary();
    void* const entry = library != nullptr ? dlsym(library, name) : nullptr;
    errno = savedErrno;
    return entry;
}
