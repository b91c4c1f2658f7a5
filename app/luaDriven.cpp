// The script host. Stand-in: no game is chosen in this build, so there is
// no game folder and every save under it is refused.
#include "luaDriven.h"

const char* luaDrivenGameFolder() {
    return nullptr;
}
