// Message round trips over loopback: a client link sends a data message, the
// server returns it from getNextEvent and its link answers, the client polls
// the answer. Both ends are polled on this thread, as the main thread does.
#include "TarnNet.h"

#include <benchmark/benchmark.h>

#include <poll.h>

#include <cstdlib>
#include <string>

static void BM_NetRoundTrip(benchmark::State& state) {
    TarnNetServer server;
    server.loopback_only = true;
    if (server.startListening(0) != 0) {
        state.SkipWithError("listen failed");
        return;
    }
    TarnNetError error = TNET_ERROR_NONE;
    TarnNetLink* client = tarnNetLinkConnect("127.0.0.1", server.getPort(), 0, nullptr, nullptr, error);
    if (!client) {
        state.SkipWithError("connect failed");
        return;
    }
    TarnNetEvent* ev = nullptr;
    while (!(ev = server.getNextEvent(0))) {
    }
    TarnNetLink* server_link = ev->link;
    tarnNetEventDestroy(ev);

    std::string payload((size_t)state.range(0), 'p');
    for (auto _ : state) {
        client->sendRaw(1, payload.data(), (int)payload.size());
        while (!(ev = server.getNextEvent(0))) {
        }
        server_link->sendRaw(2, ev->data, (int)ev->size);
        tarnNetEventDestroy(ev);
        while (!(ev = client->linkGetNextEvent())) {
            pollfd p = {client->getSocket(), POLLIN, 0};
            poll(&p, 1, 10);
        }
        benchmark::DoNotOptimize(ev->data);
        tarnNetEventDestroy(ev);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * (int64_t)payload.size() * 2);
    delete client;
}
BENCHMARK(BM_NetRoundTrip)->Arg(32)->Arg(4096)->Arg(65536)->UseRealTime();

BENCHMARK_MAIN();
