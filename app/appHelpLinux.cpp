// The Linux program's help goes to standard output.
#include "appHelp.h"

void appShowHelp(const char* program) {
    appPrintHelp(stdout, program);
}
