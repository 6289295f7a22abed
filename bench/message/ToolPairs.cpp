// velnor-message on messages of many fields, in the tool's CPU time:
// writing one from its JSON and printing one as JSON, 20,000 fields against
// 10,000 and 40,000 against 20,000. Work that grows with the square of the
// fields doubles its cost four times at each step.
#include <PairedRun.h>

#include <HomeProcess.h>
#include <TemporaryFolder.h>

#include <Message.h>
#include <MessageJson.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kFewestFields = 10000;

// A settings-like message: each field a number and a text of its own.
BMessage MessageOfFields(int32 count) {
    BMessage message('many');
    for (int32 i = 0; i < count; i++) {
        const std::string name = "field " + std::to_string(i);
        if (i % 2 == 0)
            message.AddInt32(name.c_str(), i);
        else
            message.AddString(name.c_str(), ("value " + std::to_string(i)).c_str());
    }
    return message;
}

// Runs velnor-message with words, standard input from inPath, output to
// /dev/null; answers its CPU time in nanoseconds.
double RunTool(const TemporaryFolder& folder, const std::vector<std::string>& words,
               const char* inPath) {
    std::vector<std::string> args = {VELNOR_MESSAGE};
    args.insert(args.end(), words.begin(), words.end());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = SpawnInHome(args, folder.Path(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("velnor-message failed");
    return CpuNanoseconds(usage);
}

} // namespace

int main() {
    TemporaryFolder folder("velnor-tool-bench");
    // Fields of each size, flattened and as JSON.
    for (int32 step = 0; step < 3; step++) {
        const std::string size = std::to_string(kFewestFields << step);
        BMessage message = MessageOfFields(kFewestFields << step);
        std::string flat(size_t(message.FlattenedSize()), '\0');
        if (message.Flatten(flat.data(), ssize_t(flat.size())) != B_OK)
            throw std::runtime_error("cannot flatten");
        WriteFile(folder.Path(size + ".message"), flat);
        WriteFile(folder.Path(size + ".json"), BPrivate::MessageToJson(message, 2));
    }
    auto write = [&](int32 step) {
        const std::string size = std::to_string(kFewestFields << step);
        return RunTool(folder, {"write", folder.Path(size + ".written")},
                       folder.Path(size + ".json").c_str());
    };
    auto print = [&](int32 step) {
        const std::string size = std::to_string(kFewestFields << step);
        return RunTool(folder, {"print", folder.Path(size + ".message")}, "/dev/null");
    };
    for (int32 step = 1; step < 3; step++) {
        const std::string fields = std::to_string((kFewestFields << step) / 1000) + ",000 fields";
        PairResult writing =
            RunMeasuredPair([&] { return write(step); }, [&] { return write(step - 1); }, 9);
        PrintPair("L3",
                  ("velnor-message write of " + fields + " vs half as many, CPU time").c_str(),
                  writing, "ns", 2.2);
        PairResult printing =
            RunMeasuredPair([&] { return print(step); }, [&] { return print(step - 1); }, 9);
        PrintPair("L3",
                  ("velnor-message print of " + fields + " vs half as many, CPU time").c_str(),
                  printing, "ns", 2.2);
    }
    return 0;
}
