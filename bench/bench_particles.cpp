// particlesRun over many live systems against a plain position-and-velocity
// loop over the same particle arrays; the "ratio" counter of BM_RunRatio is
// the time of particlesRun divided by the plain loop's, measured in one run.
#include "TarnParticles.h"
#include "TarnTextures.h"
#include "utilArray.h"
#include "utilFile.h"

#include <benchmark/benchmark.h>
#include <ftw.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

const int kSystems = 200;
const int kParticles = 500;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// A temporary folder with one definition, and kSystems live systems of it.
struct BenchSystems {
    std::string root;
    TarnCamera2D camera;
    BenchSystems() {
        char tmpl[] = "/tmp/pickwell_benchXXXXXX";
        if (!mkdtemp(tmpl))
            abort();
        root = tmpl;
        mkdir((root + "/data").c_str(), 0700);
        mkdir((root + "/data/particles").c_str(), 0700);
        FILE* f = fopen((root + "/data/particles/bench.txt").c_str(), "w");
        if (!f)
            abort();
        fprintf(f,
                "ParticleSystemInfo\nname bench\npos 50 50 0\nvel 1 0 0\nVelRandom 1 1 0\naccel 0 0.01 0\n"
                "size 4 4\nPartLifespan 1000000000\nEmissionInitial %d\nEnd\n",
                kParticles);
        fclose(f);
        TarnTextures::no_load_textures = true;
        fileAddSearchDir(root.c_str(), false);
        particlesLoadFiles();
        for (int i = 0; i < kSystems; i++)
            if (!particlesCreateSystemEx("bench", (float)i, 0, (float)(i % 7), &camera, nullptr, 0))
                abort();
    }
    ~BenchSystems() { nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }
};

BenchSystems& systems() {
    static BenchSystems s;
    return s;
}

// The reference: position and velocity steps only, over the same arrays.
void plainStep(unsigned ms) {
    float f = ms / 1000.0f * 64;
    for (int s = 0; s < _arrayGetSize(&particle_systems); s++) {
        ParticleSystem* system = particle_systems[s];
        const float* accel = system->info->accel;
        for (int i = 0; i < system->count; i++) {
            Particle* p = &system->particles[i];
            for (int a = 0; a < 3; a++) {
                p->pos[a] += p->vel[a] * f;
                p->vel[a] += accel[a] * f;
            }
        }
    }
}

void BM_ParticlesRun(benchmark::State& state) {
    systems();
    for (auto _ : state)
        particlesRun(16);
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_ParticlesRun)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state) {
    systems();
    for (auto _ : state) {
        plainStep(16);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticles);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

void BM_RunRatio(benchmark::State& state) {
    systems();
    double run_s = 0, plain_s = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        particlesRun(16);
        auto t1 = std::chrono::steady_clock::now();
        plainStep(16);
        benchmark::ClobberMemory();
        auto t2 = std::chrono::steady_clock::now();
        run_s += std::chrono::duration<double>(t1 - t0).count();
        plain_s += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = plain_s > 0 ? run_s / plain_s : 0;
}
BENCHMARK(BM_RunRatio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
