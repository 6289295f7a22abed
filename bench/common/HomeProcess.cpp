#include "HomeProcess.h"

#include <stdexcept>
#include <unistd.h>

pid_t SpawnInHome(const std::vector<std::string>& args, const std::string& home,
                  const posix_spawn_file_actions_t* actions) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::string homeVariable = "HOME=" + home;
    std::string config = "XDG_CONFIG_HOME=" + home;
    std::vector<char*> env = {homeVariable.data(), config.data()};
    for (char** variable = environ; *variable != nullptr; ++variable)
        env.push_back(*variable);
    env.push_back(nullptr);
    pid_t pid;
    if (argv[0] == nullptr ||
        posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), env.data()) != 0)
        throw std::runtime_error("cannot start " + (args.empty() ? std::string() : args[0]));
    return pid;
}
