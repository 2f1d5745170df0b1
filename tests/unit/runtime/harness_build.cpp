// The program-run harness of the interpreter tests, built into this test
// program for the tests of module calls and program runs.
#include "../interp/harness.cpp"
