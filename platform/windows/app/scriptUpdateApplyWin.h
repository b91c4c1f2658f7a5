// The Windows updater's rule for reparse points, shared by the link check and
// the walk of the updater's paths, and the seam for the tag it reads.
#pragma once

// Whether an entry with these attributes (FILE_ATTRIBUTE_*) and reparse tag
// stands for another name: a reparse point whose tag is a name surrogate (a
// symbolic link, a junction). Any other reparse point (a file kept by a cloud
// service, a deduplicated file) is the entry itself.
bool updateReparseIsLink(unsigned long attributes, unsigned long tag);

// Reads the reparse tag of the entry at path (open as handle, or null to read
// it by name) into *tag; *attributes comes with the entry's attributes
// (FILE_ATTRIBUTE_*) and may be changed with it. An entry that is no reparse
// point needs no tag. False when the tag of a reparse point cannot be read:
// such an entry counts as a link.
using ReparseTagFunction = bool (*)(const char* path, void* handle, unsigned long* attributes, unsigned long* tag);
// Replaces the tag read behind every link check of the updater (tests stand
// in for reparse points a test machine cannot make); null restores the real
// one.
void updateReparseTagSetFunction(ReparseTagFunction fn);
