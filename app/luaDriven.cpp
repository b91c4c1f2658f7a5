// The script host. Placeholder until the script host lands: no game can be
// chosen yet, so there is no game folder.
#include "luaDriven.h"

const char* luaDrivenGameFolder() {
    return nullptr;
}
