// Process entry of the talma program: the start-up link checks of every
// module, then the main program body.
#include "vdg50.h"
#include "vin91.h"
#include "vsp60.h"

int main()
{
    s60linkstart();
    i91checklinks();
    d50linkcheckall();
    s60linkend();
    d50runtimemain();
}
