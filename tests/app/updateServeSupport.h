// A fake update server's release: what the updater fetches of each collection.
#pragma once

#include "fakeHttpServer.h"
#include "testSigningKey.h"
#include "updateTestSupport.h"

#include <map>
#include <string>
#include <vector>

// Serves one release of each collection (its folder on the server, such as
// "/Pickwell/games/G/", and its rows) under serial: the manifest, the hash
// list, both signed by key, and every file that is not a removal.
inline void testServeRelease(FakeHttpServer& server, const TestSigningKey& key, long long serial,
                             const std::map<std::string, std::vector<TestRow>>& collections) {
    for (auto& [folder, rows] : collections) {
        std::string manifest = testManifestText(rows);
        std::string list = testHashListText(serial, rows, manifest, std::to_string(serial));
        server.serve(folder + "manifest.txt", manifest);
        server.serve(folder + "manifest.txt.sig", key.sign(folder + "manifest.txt", manifest));
        server.serve(folder + "manifest.sha256", list);
        server.serve(folder + "manifest.sha256.sig", key.sign(folder + "manifest.sha256", list));
        for (const TestRow& r : rows)
            if (!r.deleteme)
                server.serve(folder + r.name, r.content);
    }
}
