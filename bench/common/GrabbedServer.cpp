#include "GrabbedServer.h"

#include <BenchSettings.h>
#include <HomeProcess.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

GrabbedServer::GrabbedServer(const BMessage* settings) {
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
    if (settings == nullptr) {
        args.push_back("--no-filters");
    } else {
        args.insert(args.end(), {"--filter", VELNOR_CATCHER});
        WriteFlattened(*settings, fFolder + "/velnor_settings");
    }
    fPid = SpawnInHome(args, fFolder);
    // The server opens the device without waiting; a writer that does not
    // wait cannot open it before then.
    while ((fIn = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO)
        usleep(1000);
    if (fIn < 0)
        throw std::runtime_error("opening the device");
}

GrabbedServer::~GrabbedServer() {
    close(fIn);
    waitpid(fPid, nullptr, 0);
    close(fOut);
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
}

void GrabbedServer::Write(const std::vector<input_event>& records) {
    size_t size = records.size() * sizeof(input_event);
    if (write(fIn, records.data(), size) != static_cast<ssize_t>(size))
        throw std::runtime_error("writing the device");
}

std::string GrabbedServer::Read(size_t size) {
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
        pollfd fd = {fOut, POLLIN, 0};
        if (poll(&fd, 1, 10000) != 1)
            throw std::runtime_error("no record out");
        ssize_t count = read(fOut, bytes.data() + got, size - got);
        if (count > 0)
            got += static_cast<size_t>(count);
        else if (count == 0 || errno != EAGAIN)
            throw std::runtime_error("the virtual device ended");
    }
    return bytes;
}

std::string GrabbedServer::ReadUntilQuiet(int quietMs) {
    std::string bytes;
    char buffer[4096];
    pollfd fd = {fOut, POLLIN, 0};
    while (poll(&fd, 1, quietMs) == 1) {
        ssize_t count = read(fOut, buffer, sizeof buffer);
        if (count <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
}

std::vector<input_event> KeyRecords(uint16 code, int32 value) {
    std::vector<input_event> records(2);
    records[0].type = EV_KEY;
    records[0].code = code;
    records[0].value = value;
    records[1].type = EV_SYN;
    records[1].code = SYN_REPORT;
    return records;
}
