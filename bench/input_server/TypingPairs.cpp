// What typing costs a grabbed desktop: a hotkey's key-down written to the
// input device, to the last record of its 100 typed keystrokes out of the
// virtual device, through the real input_server and the hotkey add-on;
// against a bare relay that, woken by the same key-down on a FIFO of its
// own, writes the same records to a FIFO, a change and its report at a time
// as the input server writes them, read back the same way.
#include <GrabbedServer.h>
#include <PairedRun.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int32 kF1 = 0x02;
constexpr int32 kRounds = 41;

// Letters, capitals, digits and punctuation: 100 characters.
std::string HundredCharacters() {
    const std::string sentence = "The Quick brown fox, 12 jumps; over the Lazy dog. ";
    return sentence + sentence;
}

BMessage TypingSettings() {
    std::string text = HundredCharacters();
    char keyword[] = "*InsertString";
    char* argv[] = {keyword, text.data(), nullptr};
    BMessage act, tester, entry, settings;
    KeyStrokeSequenceCommandActuator(2, argv).Archive(&act, true);
    HasBitsFieldTester(0, 0).Archive(&tester, true);
    entry.AddInt32("key", kF1);
    entry.AddMessage("act", &act);
    entry.AddMessage("modtester", &tester);
    settings.AddMessage("spec", &entry);
    return settings;
}

// The stream cut after each SYN_REPORT: the writes a writer makes.
std::vector<std::string> Reports(const std::string& stream) {
    std::vector<std::string> reports;
    size_t start = 0;
    for (size_t at = 0; at + sizeof(input_event) <= stream.size(); at += sizeof(input_event)) {
        input_event record;
        stream.copy(reinterpret_cast<char*>(&record), sizeof record, at);
        if (record.type == EV_SYN && record.code == SYN_REPORT) {
            reports.push_back(stream.substr(start, at + sizeof record - start));
            start = at + sizeof record;
        }
    }
    return reports;
}

// A thread that waits for a record on its device FIFO and answers each by
// writing the reports to its virtual device FIFO: the least a program that
// types them could do.
class BareRelay {
public:
    explicit BareRelay(std::vector<std::string> reports) : fReports(std::move(reports)) {
        char folder[] = "/tmp/velnor-typing-bench.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("mkdtemp");
        fFolder = folder;
        for (const char* leaf : {"/device", "/uinput"})
            if (mkfifo((fFolder + leaf).c_str(), 0600) != 0)
                throw std::runtime_error("mkfifo");
        fDeviceRead = open((fFolder + "/device").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fDeviceWrite = open((fFolder + "/device").c_str(), O_WRONLY | O_CLOEXEC);
        fOutRead = open((fFolder + "/uinput").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        fOutWrite = open((fFolder + "/uinput").c_str(), O_WRONLY | O_CLOEXEC);
        if (fDeviceRead < 0 || fDeviceWrite < 0 || fOutRead < 0 || fOutWrite < 0)
            throw std::runtime_error("opening the FIFOs");
        fThread = std::thread([this] { Relay(); });
    }
    ~BareRelay() {
        close(fDeviceWrite);
        fThread.join();
        for (int fd : {fDeviceRead, fOutRead, fOutWrite})
            close(fd);
        unlink((fFolder + "/device").c_str());
        unlink((fFolder + "/uinput").c_str());
        rmdir(fFolder.c_str());
    }
    // Writes one key-down record and reads total bytes back.
    void RoundTrip(size_t total) {
        std::vector<input_event> down = KeyRecords(KEY_F1, 1);
        if (write(fDeviceWrite, down.data(), down.size() * sizeof(input_event)) < 0)
            throw std::runtime_error("writing the device FIFO");
        std::string back(total, '\0');
        for (size_t got = 0; got < total;) {
            pollfd fd = {fOutRead, POLLIN, 0};
            if (poll(&fd, 1, 10000) != 1)
                throw std::runtime_error("the relay wrote nothing");
            ssize_t count = read(fOutRead, back.data() + got, total - got);
            if (count > 0)
                got += size_t(count);
            else if (count == 0 || errno != EAGAIN)
                throw std::runtime_error("reading the FIFO");
        }
    }

private:
    void Relay() {
        input_event records[2];
        while (true) {
            pollfd fd = {fDeviceRead, POLLIN, 0};
            if (poll(&fd, 1, -1) != 1)
                return;
            ssize_t count = read(fDeviceRead, records, sizeof records);
            if (count == 0)
                return;
            if (count < 0)
                continue;
            for (const std::string& report : fReports)
                if (write(fOutWrite, report.data(), report.size()) != ssize_t(report.size()))
                    return;
        }
    }

    std::vector<std::string> fReports;
    std::string fFolder;
    int fDeviceRead = -1, fDeviceWrite = -1, fOutRead = -1, fOutWrite = -1;
    std::thread fThread;
};

double NanosecondsOf(auto&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main() {
    BMessage settings = TypingSettings();
    GrabbedServer server(&settings);
    // The table is loaded once F1 types; what the press types, its release
    // passing after it, is the stream to wait for.
    std::string typed;
    for (int tries = 0; typed.empty(); tries++) {
        if (tries > 100)
            throw std::runtime_error("the typing hotkey never ran");
        server.Write(KeyRecords(KEY_F1, 1));
        typed = server.ReadUntilQuiet(200);
        server.Write(KeyRecords(KEY_F1, 0));
        server.ReadUntilQuiet(200);
    }
    BareRelay bare(Reports(typed));
    PairResult result = RunMeasuredPair(
        [&] {
            double spent = NanosecondsOf([&] {
                server.Write(KeyRecords(KEY_F1, 1));
                server.Read(typed.size());
            });
            server.Write(KeyRecords(KEY_F1, 0));
            server.ReadUntilQuiet(20);
            return spent;
        },
        [&] { return NanosecondsOf([&] { bare.RoundTrip(typed.size()); }); }, 41);
    PrintPair("P15",
              "InsertString of 100 characters, key-down in to the last record out of the virtual "
              "device, vs a bare relay writing the same records",
              result, "ns", 1.3);
    return 0;
}
