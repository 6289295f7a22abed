// Round trips and throughput of ports: between two threads of one process
// (the in-memory path) and between two processes (through the owner's
// socket), for a few message sizes.
#include "EchoProcess.h"

#include <OS.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int32 kStopCode = -1;

std::string UniqueName(const char* what) {
    return std::string("bench ") + what + " " + std::to_string(getpid());
}

void RoundTrips(benchmark::State& state, port_id out, port_id in) {
    std::vector<char> payload(size_t(state.range(0)), 'p');
    std::vector<char> buffer(payload.size());
    for (auto _ : state) {
        int32 code;
        if (write_port(out, 1, payload.data(), payload.size()) != B_OK ||
            read_port(in, &code, buffer.data(), buffer.size()) < 0) {
            state.SkipWithError("port failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

void BM_LocalRoundTrip(benchmark::State& state) {
    port_id ping = create_port(64, "bench local ping");
    port_id pong = create_port(64, "bench local pong");
    std::thread echo([ping, pong] {
        std::vector<char> buffer(B_MAX_PORT_MESSAGE_SIZE);
        int32 code;
        ssize_t size;
        while ((size = read_port(ping, &code, buffer.data(), buffer.size())) >= 0 &&
               code != kStopCode)
            write_port(pong, code, buffer.data(), size_t(size));
    });
    RoundTrips(state, ping, pong);
    write_port(ping, kStopCode, nullptr, 0);
    echo.join();
    delete_port(ping);
    delete_port(pong);
}
BENCHMARK(BM_LocalRoundTrip)->Arg(16)->Arg(1024)->Arg(64 * 1024);

void BM_CrossProcessRoundTrip(benchmark::State& state) {
    std::string replyName = UniqueName("reply");
    port_id reply = create_port(64, replyName.c_str());
    EchoProcess echo(UniqueName("echo"), replyName);
    if (echo.Port() < 0) {
        state.SkipWithError("port_echo did not start");
    } else {
        RoundTrips(state, echo.Port(), reply);
        write_port(echo.Port(), kStopCode, nullptr, 0);
    }
    delete_port(reply);
}
BENCHMARK(BM_CrossProcessRoundTrip)->Arg(16)->Arg(1024)->Arg(64 * 1024);

void BM_CrossProcessThroughput(benchmark::State& state) {
    EchoProcess sink(UniqueName("sink"), "-");
    std::vector<char> payload(size_t(state.range(0)), 's');
    if (sink.Port() < 0)
        state.SkipWithError("port_echo did not start");
    for (auto _ : state) {
        if (write_port(sink.Port(), 1, payload.data(), payload.size()) != B_OK) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CrossProcessThroughput)->Arg(16)->Arg(4096);

} // namespace
