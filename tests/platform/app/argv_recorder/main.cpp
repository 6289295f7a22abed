// Writes its whole argument vector, argv[0] included, each argument followed
// by a NUL byte, to the file named by $VELNOR_ARGV_RECORD. The file appears
// complete or not at all (written aside, then renamed), so a test can wait
// for it to exist. With $VELNOR_ARGV_RECORD_DELAY_MS it first waits that
// long, as a program that is slow to start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0 &&
        std::getenv("VELNOR_ARGV_RECORD") == nullptr) {
        std::puts(
            "usage: argv-recorder [ARG...]\n"
            "Writes its arguments, NUL-terminated, to the file named by $VELNOR_ARGV_RECORD,\n"
            "after waiting $VELNOR_ARGV_RECORD_DELAY_MS milliseconds when that is set.");
        return 0;
    }
    const char* record = std::getenv("VELNOR_ARGV_RECORD");
    if (record == nullptr) {
        std::fputs("argv-recorder: VELNOR_ARGV_RECORD is not set\n", stderr);
        return 5;
    }
    if (const char* delay = std::getenv("VELNOR_ARGV_RECORD_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(delay)));
    const std::string partial = std::string(record) + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr) {
        std::perror("argv-recorder");
        return 10;
    }
    for (int i = 0; i < argc; i++)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, file);
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), record) != 0) {
        std::perror("argv-recorder");
        return 10;
    }
    return 0;
}
