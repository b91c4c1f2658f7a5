#include "appHelp.h"

#include "appStartup.h"

#include <strings.h>

bool appHelpAsked(int argc, const char* const* argv) {
    // The value of one of the program's own options ("-run -h") is no option.
    AppOptions opts;
    appOptionsParse(argc, argv, &opts);
    for (const char* arg : opts.engine_args)
        if (!strcasecmp(arg, "--help") || !strcasecmp(arg, "-h"))
            return true;
    return false;
}

std::string appHelpText(const char* program) {
    std::string text = std::string("Usage: ") + program + " [options]\n";
    text +=
        "\n"
        "Opens Pickwell's window with the main menu. Each option and its value are\n"
        "arguments of their own (quote a value that holds blanks); options are read\n"
        "without regard to case:\n"
        "  -thistle [GAME]        run the console thistle planner for GAME (default ATITD)\n"
        "                         instead of the window\n"
        "  -run GAME/SCRIPT       open the script host, choose GAME and start SCRIPT\n"
        "                         (a path below games/GAME/scripts)\n"
        "  -elevate GAME          resume an update of GAME's scripts\n"
        "  -elevatebase VERSION   resume an update of the program\n"
        "  -NAME VALUE            set the engine setting NAME for this run (-fullscreen 1)\n"
        "  -h, --help             print this text and exit\n"
        "\n"
        "The working folder holds the user's files: settings.txt, and games/GAME/scripts\n"
        "with the scripts of each game. ";
    text += appDataPlaceText();
    text += "\n";
    return text;
}

void appPrintHelp(FILE* out, const char* program) {
    fputs(appHelpText(program).c_str(), out);
}
