// The assembler's sources belong to the talma-asm program, not to a library;
// the tests compile them in here.
#include "../../../tools/talma-asm/asm.cpp"
