// The scripting reference (docs/scripting.md) against the functions a script
// run registers: every registered function has its line, and every line names
// a registered function.
#include "testPaths.h"
#include "registeredFunctions.h"
#include "testSupport.h"

#include <lua.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// The functions the reference describes: its lines "- `name(...)`".
std::set<std::string> documentedFunctions(const std::string& path, std::string* duplicates) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    const std::regex entry("^- `([A-Za-z_][A-Za-z0-9_]*)\\(");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, entry) && !names.insert(m[1]).second)
            *duplicates += m[1].str() + " ";
    return names;
}

TEST(ScriptingReference, NamesEveryRegisteredFunctionAndNoOther) {
    std::set<std::string> registered = registeredScriptFunctions();
    ASSERT_GT(registered.size(), 100u);
    std::string duplicates;
    std::set<std::string> documented = documentedFunctions(testSourcePath("/docs/scripting.md"), &duplicates);
    EXPECT_EQ(duplicates, "") << "described twice";
    EXPECT_EQ(namesMissingFrom(registered, documented), "") << "registered but not in docs/scripting.md";
    EXPECT_EQ(namesMissingFrom(documented, registered), "") << "in docs/scripting.md but not registered";
}

}  // namespace
