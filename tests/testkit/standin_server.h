// The stand-in server for tests that talk to a database through rtlib's
// transport. rtlib knows no server; talma's main hands it the stand-in
// (RtSetDbServer(KsDbServer())), and a test does the same through this
// helper before it connects. Fixtures that replace the server with a
// scripted one keep what RtSetDbServer returns and put it back.
#pragma once

#include "rt_db.h"

namespace testkit {

// Hands the stand-in server to rtlib; returns the server that was set.
RtDbServer UseStandInServer();

} // namespace testkit
