// Stand-in for the query tool until its modules are part of the system:
// there are no query-tool modules whose link values could be checked.
#include "vin95.h"

void i95checklinks() {}
