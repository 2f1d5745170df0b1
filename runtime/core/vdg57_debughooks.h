// vdg57: the debugger hooks of the runtime build. Each is called at its
// point of the run and does nothing in this build.
#pragma once

#include <cstdint>

std::int32_t d57linkcheck();

// The run initialisation.
void d57hookdebuginit();
// Before each SQL statement execution and before the EDIT editor calls.
void d57hookbegin();
// The QUERY and REPORT statements before the tool is entered.
void d57hookcallbegin();
// The end of a program SQL statement.
void d57hooksqlend();
// After the SQL execution of a catalog statement of code loading.
void d57hooklibsql();
// After the EDIT editor calls and after a QUERY or REPORT call.
void d57hookend();
// The system-value operand.
void d57hookvalue();
// Called by nothing.
void d57hookunused();
