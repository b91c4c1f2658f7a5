// The keyed test program's version and release serial (forced into each of
// its units): read from its own program file, so that one link makes the
// installed program and the published one. See keyedVersion.cpp.
#pragma once

// The version text of the running program file ("unversioned" without one).
const char* keyedProgramVersion();
#define PICKWELL_VERSION keyedProgramVersion()
// The release serial of the running program file, as decimal text ("0"
// without one).
const char* keyedProgramSerial();
#define PICKWELL_SERIAL keyedProgramSerial()
