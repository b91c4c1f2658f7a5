// The script host's folder paths.
#include "luaDrivenFolders.h"

std::string hostNativePath(const std::string& path) {
    std::string out;
    for (size_t i = 0; i < path.size(); i++) {
        char c = path[i] == '/' ? '\\' : path[i];
        // A network path's leading pair stays; other runs collapse.
        if (c == '\\' && !out.empty() && out.back() == '\\' && out.size() > 1)
            continue;
        out += c;
    }
    return out;
}

std::string hostGameFolder(const std::string& working_folder, const char* game) {
    return hostNativePath(working_folder + "\\games\\" + game);
}

std::string hostScriptPath(const std::string& working_folder, const char* scripts_folder, const char* row_path) {
    return hostNativePath(working_folder + "/" + scripts_folder + "/" + row_path);
}
