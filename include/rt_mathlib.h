// rtmathlib: the C math library opened at the first use of one of its
// functions. talma defines the math functions it calls
// (runtime/interp/main_mathlib.cpp) as entries that take the library's own
// function from here, so that a start does not map and relocate the library
// before anything computes with it.
#pragma once

// The C math library's function `name` (the version a program linked with
// the library binds to), the library opened on the first call; null when the
// library or the function is missing. errno is as it was before the call.
void* RtMathEntry(const char* name) noexcept;
