// The C math functions talma calls (its own number functions, SQLite's SQL
// functions and the C++ runtime), defined in the program itself: each takes
// the math library's function on its first call (RtMathEntry) and calls it,
// so every result and errno are the library's. talma then needs no math
// library at start-up: a start maps, relocates and searches one shared object
// fewer. Linked into talma alone; tests/e2e/startup_layout.sh checks that the
// math library is no longer among the objects talma needs.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "rt_mathlib.h"

namespace {

// The library's function `name` of type F; a missing one ends the process,
// as a missing library would have ended the start.
template <typename F> F* mathFunction(const char* name) noexcept
{
    void* const entry = RtMathEntry(name);
    if (entry == nullptr) {
        std::fprintf(stderr, "talma: the C math library has no function %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F*>(entry);
}

} // namespace

// One definition per function of one or two arguments; the entry is taken
// once, thread-safely, on the first call.
#define TALMA_MATH_ENTRY1(fn)                                                                                \
    extern "C" double fn(double x) noexcept                                                                  \
    {                                                                                                        \
        static auto* const entry = mathFunction<double(double)>(#fn);                                        \
        return entry(x);                                                                                     \
    }
#define TALMA_MATH_ENTRY2(fn)                                                                                \
    extern "C" double fn(double x, double y) noexcept                                                        \
    {                                                                                                        \
        static auto* const entry = mathFunction<double(double, double)>(#fn);                                \
        return entry(x, y);                                                                                  \
    }

TALMA_MATH_ENTRY1(acos)
TALMA_MATH_ENTRY1(acosh)
TALMA_MATH_ENTRY1(asin)
TALMA_MATH_ENTRY1(asinh)
TALMA_MATH_ENTRY1(atan)
TALMA_MATH_ENTRY1(atanh)
TALMA_MATH_ENTRY1(cos)
TALMA_MATH_ENTRY1(cosh)
TALMA_MATH_ENTRY1(exp)
TALMA_MATH_ENTRY1(log)
TALMA_MATH_ENTRY1(round)
TALMA_MATH_ENTRY1(sin)
TALMA_MATH_ENTRY1(sinh)
TALMA_MATH_ENTRY1(sqrt)
TALMA_MATH_ENTRY1(tan)
TALMA_MATH_ENTRY1(tanh)
TALMA_MATH_ENTRY1(trunc)
TALMA_MATH_ENTRY2(atan2)
TALMA_MATH_ENTRY2(fmod)
TALMA_MATH_ENTRY2(pow)
