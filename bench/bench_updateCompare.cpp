// The updater's comparison of an installation with a server manifest, for 500
// and 5,000 files, against a loop that only reads each listed file and
// computes its CRC-32. Both give the same download list (checked); the
// "ratio" counter is the comparison's time over the loop's, which should stay
// near 1 and the same for both sizes: the comparison's extra work (the name
// sets, the deletions, the orphan scan that matches names without regard to
// case) must not grow faster than the files.
#include "scriptUpdateManifest.h"
#include "utilArray.h"
#include "utilFile.h"
#include "utilHashTable.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A temporary installation of n script files; the server's manifest changes one
// file in ten, the previous manifest lists every file.
struct Installation {
    std::string root;
    Manifest remote{}, local{};
    explicit Installation(int n) {
        char tmpl[] = "/tmp/pickwell_bench_updateXXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        root = std::string(tmpl) + "/";
        for (int i = 0; i < n; i++) {
            char name[64];
            snprintf(name, sizeof(name), "scripts/dir%d/File%d.lua", i % 50, i);
            std::string content(200 + i % 300, (char)('a' + i % 26));
            fdump((root + name).c_str(), "wb", content.data(), (s64)content.size());
            addRow(&local, name, content);
            if (i % 10 == 0)
                content[0] = '!';
            addRow(&remote, name, content);
        }
    }
    ~Installation() {
        parserDestroy(&remote, parse_Manifest, false);
        parserDestroy(&local, parse_Manifest, false);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    static void addRow(Manifest* m, const char* name, const std::string& content) {
        ManifestFileEntry* row = (ManifestFileEntry*)calloc(1, sizeof(ManifestFileEntry));
        row->filename = strdup(name);
        row->size = (int)content.size();
        row->crc = (int)hashCRC32(content.data(), content.size());
        _arrayAdd(&m->rows, row);
    }
};

// The reference: stat, read and CRC every listed file; rows that differ.
std::vector<ManifestFileEntry*> readAndCrc(const Installation& inst) {
    std::vector<ManifestFileEntry*> out;
    std::string data;
    for (int i = 0; i < _arrayGetSize(&inst.remote.rows); i++) {
        ManifestFileEntry* row = inst.remote.rows[i];
        std::string path = inst.root + row->filename;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || st.st_size != row->size) {
            out.push_back(row);
            continue;
        }
        updateReadDiskFile(path.c_str(), &data);
        if (hashCRC32(data.data(), data.size()) != (unsigned)row->crc)
            out.push_back(row);
    }
    return out;
}

void BM_UpdateCompare(benchmark::State& state) {
    Installation inst((int)state.range(0));
    double compare_s = 0, reference_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ManifestCompare result;
        manifestCompare(inst.root.c_str(), inst.remote, inst.local, true, &result, nullptr);
        auto t1 = std::chrono::steady_clock::now();
        std::vector<ManifestFileEntry*> expected = readAndCrc(inst);
        auto t2 = std::chrono::steady_clock::now();
        if (result.download != expected || !result.orphans.empty())
            state.SkipWithError("the comparison and the reference disagree");
        compare_s += std::chrono::duration<double>(t1 - t0).count();
        reference_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = reference_s > 0 ? compare_s / reference_s : 0;
    state.counters["files"] = (double)state.range(0);
}
BENCHMARK(BM_UpdateCompare)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
