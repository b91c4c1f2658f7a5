// Fuzzes the updater's reading of a publication without its signatures: the
// input is a hash list, a NUL byte and a manifest. Both are read as the program
// reads them, the names checked, the list compared with the manifest, and a
// manifest that passes is compared with a small installation on disk, once as
// the server's manifest and once as the previous local one.
#include "fuzzSupport.h"
#include "scriptUpdateManifest.h"
#include "utilFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// A folder with a few files the manifests may name, made once per process.
static const std::string& installation() {
    static std::string root;
    if (root.empty()) {
        root = fuzzTempFolder("pickwell_fuzz_manifest") + "/";
        fdump((root + "a.lua").c_str(), "wb", "abc", 3);
        fdump((root + "scripts/b.lua").c_str(), "wb", "", 0);
        fdump((root + "img/c.png").c_str(), "wb", "png", 3);
    }
    return root;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    const void* nul = memchr(data, 0, size);
    size_t list_len = nul ? (size_t)((const uint8_t*)nul - data) : size;
    ManifestHashList list;
    bool list_ok = manifestHashListParse(text, list_len, &list);
    const char* manifest_text = nul ? text + list_len + 1 : "";
    size_t manifest_len = nul ? size - list_len - 1 : 0;

    const std::string& root = installation();
    Manifest remote = {}, local = {};
    if (manifestReadServer(manifest_text, manifest_len, &remote).empty() &&
        manifestCheckNames(remote, root.c_str()).empty()) {
        if (list_ok)
            manifestListDisagreement(remote, list);
        ManifestCompare result;
        manifestCompare(root.c_str(), remote, local, true, &result, nullptr);
        // The same rows as the previous installation against an empty server list.
        Manifest empty = {};
        manifestCompare(root.c_str(), empty, remote, true, &result, nullptr);
        if (result.deletions != (int)result.download.size())
            abort();
    }
    parserDestroy(&remote, parse_Manifest, false);
    parserDestroy(&local, parse_Manifest, false);
    return 0;
}
