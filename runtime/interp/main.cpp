// Process entry of the talma program: the argument vector and the stand-in
// database server for the runtime library, the start-up link checks of every
// module, then the main program body, which ends the process with the
// recorded exit code.
#include "ksserver.h"
#include "rt.h"
#include "rt_db.h"
#include "vdg50_main.h"
#include "vin91_linkcheck.h"
#include "vin95_linkcheck.h"
#include "vsp60_bytes.h"

int main(int argc, char** argv)
{
    // Floating-point exceptions stay masked, as the C++ runtime leaves them:
    // the number routines report overflow and division by zero themselves.
    WinArgc = argc;
    WinArgv = argv;
    // rtlib knows no server: the program hands it the one it runs with.
    RtSetDbServer(KsDbServer());
    s60linkstart();
    i91checklinks();
    d50linkcheckall();
    i95checklinks();
    s60linkend();
    d50runtimemain();
}
