// The existence check of the update journal's steps (the Linux body).
#include "scriptUpdateApply.h"

#include <sys/stat.h>

bool updatePathExists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}
