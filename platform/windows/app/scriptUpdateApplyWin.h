// The Windows updater's rule for reparse points, shared by the link check and
// the walk of the updater's paths.
#pragma once

// Whether an entry with these attributes (FILE_ATTRIBUTE_*) and reparse tag
// stands for another name: a reparse point whose tag is a name surrogate (a
// symbolic link, a junction). Any other reparse point (a file kept by a cloud
// service, a deduplicated file) is the entry itself.
bool updateReparseIsLink(unsigned long attributes, unsigned long tag);
