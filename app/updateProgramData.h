// The files a program release must hold so that the installations taking it
// still start: the licence, by which the start finds the program's folder from
// another working folder, and the program's data (APP_PROGRAM_DATA_FILES). A
// release without them would, at every installation that updated before,
// delete them as files the new manifest no longer lists.
#pragma once

#include "scriptUpdateManifest.h"

#include <string>
#include <vector>

// The files every program release holds, by their names below the release.
std::vector<std::string> updateProgramDataNeeded();

// Those of updateProgramDataNeeded that names (a program release's files)
// lacks, in that order; names are compared exactly, as a Linux installation
// looks them up.
std::vector<std::string> updateProgramDataMissing(const std::vector<std::string>& names);

// The failure of a program update that would delete a needed file: "" unless
// a deletion among the compared rows (download, deletions flagged deleteme)
// names one, in any letter case, that remote does not install again.
std::string updateProgramDataDeleted(const Manifest& remote, const std::vector<ManifestFileEntry*>& download);
