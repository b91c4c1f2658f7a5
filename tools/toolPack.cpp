#include "toolPack.h"

#include "toolFiles.h"
#include "utilAsync.h"
#include "utilPackFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

bool toolPackFolder(const std::filesystem::path& folder, std::string* image) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string content;
        if (!toolReadFile(it->path(), &content))
            return false;
        files.emplace_back(it->path().lexically_relative(folder).generic_string(), std::move(content));
    }
    if (ec) {
        fprintf(stderr, "%s: %s\n", folder.string().c_str(), ec.message().c_str());
        return false;
    }
    // The listing's order is the file system's: sorted, the bytes depend on the files only.
    std::sort(files.begin(), files.end());

    long long size = TARNPACK_MIN_IMAGE;
    for (const auto& file : files)
        size += (long long)file.first.size() + (long long)file.second.size() + 10;
    if (size > INT_MAX) {
        fprintf(stderr, "%s: too large for a pack (%lld bytes)\n", folder.string().c_str(), size);
        return false;
    }
    // The pack writes its image into this buffer as entries are put.
    std::string bytes((size_t)size, '\0');
    TarnPack* pack = nullptr;
    TarnPackMem::create(&bytes[0], (int)size, [&pack](TarnPack* made) { pack = made; });
    while (!pack)
        asyncPumpEvents(0);
    pack->bulkStart();
    for (const auto& file : files)
        pack->put(file.first.c_str(), file.second.data(), (int)file.second.size());
    pack->bulkEnd(nullptr);
    delete static_cast<TarnPackMem*>(pack);
    *image = std::move(bytes);
    return true;
}
