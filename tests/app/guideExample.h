// The scripting guide's examples as a script author copies them.
#pragma once

#include "testPaths.h"

#include <fstream>
#include <string>

// The guide's example of lsEditBox: the block indented under the function's
// line in docs/scripting.md, unindented.
inline std::string guideEditBoxExample() {
    std::ifstream guide(testSourcePath("/docs/scripting.md"));
    std::string line, example;
    bool after = false;
    while (std::getline(guide, line)) {
        if (line.rfind("- `lsEditBox(", 0) == 0)
            after = true;
        else if (after && line.rfind("      ", 0) == 0)
            example += line.substr(6) + "\n";
        else if (!example.empty())
            break;
    }
    return example;
}
