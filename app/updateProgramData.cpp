// The files a program release must hold and the update that would delete one.
#include "updateProgramData.h"

#include "appProgramData.h"
#include "utilArray.h"

#include <strings.h>

#include <algorithm>

std::vector<std::string> updateProgramDataNeeded() {
    std::vector<std::string> needed = {"LICENSE.TXT"};
    needed.insert(needed.end(), std::begin(APP_PROGRAM_DATA_FILES), std::end(APP_PROGRAM_DATA_FILES));
    return needed;
}

std::vector<std::string> updateProgramDataMissing(const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    for (const std::string& name : updateProgramDataNeeded())
        if (std::find(names.begin(), names.end(), name) == names.end())
            missing.push_back(name);
    return missing;
}

std::string updateProgramDataDeleted(const Manifest& remote, const std::vector<ManifestFileEntry*>& download) {
    std::vector<std::string> installed;
    for (int i = 0; i < _arrayGetSize(&remote.rows); i++)
        if (!remote.rows[i]->deleteme)
            installed.push_back(remote.rows[i]->filename);
    std::string deleted;
    for (const std::string& name : updateProgramDataMissing(installed)) {
        // A deletion of another letter case removes the file where names
        // are matched without regard to it.
        bool gone = std::any_of(download.begin(), download.end(), [&](const ManifestFileEntry* row) {
            return row->deleteme && !strcasecmp(row->filename, name.c_str());
        });
        if (gone)
            deleted += (deleted.empty() ? "" : ", ") + name;
    }
    if (deleted.empty())
        return "";
    return "The update would delete " + deleted +
           ", which Pickwell needs to start: the release lacks them, and nothing was installed. Tell the operator "
           "of the update server";
}
