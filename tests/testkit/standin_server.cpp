/*
 * Makes KsDbServer() rtlib's database server and returns the one replaced.
 */
#include "testkit/standin_server.h"

#include "ksserver.h"

namespace testkit {

RtDbServer UseStandInServer() { return RtSetDbServer(KsDbServer()); }

} // namespace testkit
