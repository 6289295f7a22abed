// The latency a grabbed desktop feels: one key record written to the input
// device, to its record out of the virtual device, through the real
// input_server. Without filters, and with the hotkey add-on over tables of
// several sizes, the key unbound; the difference is what the filters add.
#include <BenchSettings.h>
#include <HomeProcess.h>

#include <benchmark/benchmark.h>

#include <linux/input.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// An input_server with --grab over a FIFO device and a FIFO virtual
// device, in a home of its own.
class GrabbedServer {
public:
    explicit GrabbedServer(int32 entries) {
        char folder[] = "/tmp/velnor-grab-bench.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("mkdtemp");
        fFolder = folder;
        std::string device = fFolder + "/device";
        std::string uinput = fFolder + "/uinput";
        if (mkfifo(device.c_str(), 0600) != 0 || mkfifo(uinput.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        fOut = open(uinput.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        std::vector<std::string> args = {INPUT_SERVER, "--grab",   "--device",
                                         device,       "--uinput", uinput};
        if (entries < 0) {
            args.push_back("--no-filters");
        } else {
            args.insert(args.end(), {"--filter", VELNOR_CATCHER});
            WriteFlattened(BeepSettings(entries), fFolder + "/velnor_settings");
        }
        fPid = SpawnInHome(args, fFolder);
        // The server opens the device without waiting; a writer that does
        // not wait cannot open it before then.
        while ((fIn = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               errno == ENXIO)
            usleep(1000);
        if (fIn < 0)
            throw std::runtime_error("opening the device");
    }

    ~GrabbedServer() {
        close(fIn);
        waitpid(fPid, nullptr, 0);
        close(fOut);
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }

    // Writes one key change and its report, and waits for the change and
    // its report to come out.
    void RoundTrip(uint16 code, int32 value) {
        input_event records[2] = {};
        records[0].type = EV_KEY;
        records[0].code = code;
        records[0].value = value;
        records[1].type = EV_SYN;
        records[1].code = SYN_REPORT;
        if (write(fIn, records, sizeof records) != static_cast<ssize_t>(sizeof records))
            throw std::runtime_error("writing the device");
        size_t got = 0;
        char buffer[sizeof records];
        while (got < sizeof buffer) {
            pollfd fd = {fOut, POLLIN, 0};
            if (poll(&fd, 1, 10000) != 1)
                throw std::runtime_error("no record out");
            ssize_t count = read(fOut, buffer + got, sizeof buffer - got);
            if (count > 0)
                got += static_cast<size_t>(count);
            else if (count == 0 || errno != EAGAIN)
                throw std::runtime_error("the virtual device ended");
        }
    }

private:
    std::string fFolder;
    pid_t fPid = -1;
    int fIn = -1;
    int fOut = -1;
};

// One iteration is a key's press and release, each a record in and out.
void KeyThroughServer(benchmark::State& state, int32 entries) {
    GrabbedServer server(entries);
    server.RoundTrip(KEY_A, 1);
    server.RoundTrip(KEY_A, 0);
    for (auto _ : state) {
        server.RoundTrip(KEY_A, 1);
        server.RoundTrip(KEY_A, 0);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_RecordInToOutWithoutFilters(benchmark::State& state) {
    KeyThroughServer(state, -1);
}

void BM_RecordInToOutThroughTheHotkeyAddOn(benchmark::State& state) {
    KeyThroughServer(state, static_cast<int32>(state.range(0)));
}

} // namespace

BENCHMARK(BM_RecordInToOutWithoutFilters)->UseRealTime();
BENCHMARK(BM_RecordInToOutThroughTheHotkeyAddOn)->Arg(0)->Arg(50)->Arg(500)->UseRealTime();
