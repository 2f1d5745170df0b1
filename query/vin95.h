// vin95: the query tool's link checks.
#pragma once

#include <cstdint>


// The third start-up link-check collector: checks the query tool's modules
// through s60linkcompare; a mismatch clears the link-check-ok flag.
void i95checklinks();
