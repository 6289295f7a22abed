// Every shell example of README.md and docs/ that is marked runnable (a
// fenced block whose info string is "sh run") runs as written, so that a
// changed option or path cannot leave a broken example behind. A block
// marked "file=NAME" (```json file=first-binding.json) is written to NAME
// first, for the examples that read it.
//
// The examples of one document run in order in one shell, with a folder of
// the document's own as the current folder, where build/default leads to
// the build under test, the build installed in a prefix of the test's own
// first on PATH, and HOME, the XDG folders and the runtime folder fresh and
// empty: no user's settings are read or changed, no running program is
// reached, and no desktop (DISPLAY and the session bus are not passed on). The shell has -e and
// pipefail set; an example fails the test with its exit status, and the output tells which block it
// was.
#include "../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDeadlineSeconds = 60;

struct Block {
    int line;        // of the opening fence, counted from 1
    std::string run; // the shell text, for a runnable block
    std::string file;
    std::string text;
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The marked blocks of a Markdown text. A fence may be indented (in a
// list); its indentation is taken off the block's lines.
std::vector<Block> MarkedBlocks(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t indent = line.find_first_not_of(' ');
        // A backtick in the info string makes it no fence but code in a
        // line of text.
        if (indent == std::string::npos || line.compare(indent, 3, "```") != 0 ||
            line.find('`', line.find_first_not_of('`', indent)) != std::string::npos)
            continue;
        std::vector<std::string> info = Words(line.substr(indent + 3));
        Block block{number, {}, {}, {}};
        bool runs = info.size() >= 2 && info[0] == "sh" && info[1] == "run";
        for (const std::string& word : info)
            if (word.rfind("file=", 0) == 0)
                block.file = word.substr(5);
        std::string text;
        while (std::getline(in, line)) {
            ++number;
            size_t start = line.find_first_not_of(' ');
            if (start != std::string::npos && line.compare(start, 3, "```") == 0)
                break;
            text += line.substr(std::min(indent, line.size())) + "\n";
        }
        if (runs)
            block.run = text;
        else
            block.text = text;
        if (runs || !block.file.empty())
            blocks.push_back(block);
    }
    return blocks;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The documents, as paths relative to the source folder.
std::vector<std::string> Documents() {
    std::vector<std::string> documents = {"README.md"};
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::directory_iterator(SOURCE_DIR "/docs"))
        if (entry.path().extension() == ".md")
            pages.push_back("docs/" + entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    documents.insert(documents.end(), pages.begin(), pages.end());
    return documents;
}

std::vector<std::string> DocumentsWithExamples() {
    std::vector<std::string> marked;
    for (const std::string& document : Documents()) {
        for (const Block& block : MarkedBlocks(Contents(SOURCE_DIR "/" + document))) {
            if (!block.run.empty()) {
                marked.push_back(document);
                break;
            }
        }
    }
    return marked;
}

// Runs argv in a process group of its own with the given environment,
// standard input from /dev/null and its output into logPath; answers the
// exit status, or -1 when it outlived the deadline. Whatever is left of
// the group afterwards (a server an example left running) is ended.
int RunInOwnGroup(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const std::string& logPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> environment;
    for (const std::string& variable : env)
        environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    pid_t pid = -1;
    int spawned =
        posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return -1;

    int status = 0;
    int result = -1;
    for (int waited = 0; waited < kDeadlineSeconds * 100; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        poll(nullptr, 0, 10);
    }
    kill(-pid, SIGTERM);
    for (int waited = 0; waited < 500 && kill(-pid, 0) == 0; ++waited)
        poll(nullptr, 0, 10);
    kill(-pid, SIGKILL);
    if (result < 0)
        waitpid(pid, &status, 0);
    return result;
}

// "it's" -> 'it'\''s'
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct DocumentRun {
    std::string document;
    int status = -1;
    std::string output;
};

// One document's examples, in a folder, a home and a runtime folder of its
// own, with the installed programs first on PATH.
void RunDocument(const std::string& root, const std::string& prefix, DocumentRun* run) {
    std::string name;
    for (char c : run->document)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    std::string base = root + "/" + name;
    std::string home = base + "/home";
    std::string folder = base + "/work";
    std::string runtime = base + "/runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(folder + "/build");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(BUILD_DIR, folder + "/build/default");

    std::string script = "set -eo pipefail\ncd " + ShellQuoted(folder) + "\n";
    for (const Block& block : MarkedBlocks(Contents(SOURCE_DIR "/" + run->document))) {
        if (!block.file.empty())
            std::ofstream(folder + "/" + block.file) << block.text;
        if (block.run.empty())
            continue;
        script += "echo " + ShellQuoted("--- " + run->document + ":" + std::to_string(block.line)) +
                  " >&2\n" + block.run;
    }
    const char* user = std::getenv("USER");
    std::vector<std::string> env = {
        "PATH=" + prefix + "/bin:" + std::getenv("PATH"),
        "HOME=" + home,
        "USER=" + std::string(user != nullptr ? user : "user"),
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_STATE_HOME=" + home + "/.local/state",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_DATA_DIRS=" + home + "/.local/share",
        "XDG_CONFIG_DIRS=" + home + "/.config",
        "XDG_RUNTIME_DIR=" + runtime,
        "LANG=C.UTF-8",
    };
    std::string log = base + "/examples.log";
    // The script starts with a cd into the document's folder.
    run->status = RunInOwnGroup({"/bin/bash", "-c", script}, env, log);
    run->output = Contents(log);
}

// The documents run side by side; each is one shell, its blocks in order.
TEST(Examples, EveryMarkedExampleRunsAsWritten) {
    TemporaryFolder root("examples");
    std::string prefix = root.Path("prefix");
    std::string installLog = root.Path("install.log");
    ASSERT_EQ(RunInOwnGroup({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix},
                            {"PATH=" + std::string(std::getenv("PATH"))}, installLog),
              0)
        << Contents(installLog);

    std::vector<DocumentRun> runs;
    for (const std::string& document : DocumentsWithExamples())
        runs.push_back(DocumentRun{document, -1, {}});
    ASSERT_FALSE(runs.empty());
    std::vector<std::thread> threads;
    for (DocumentRun& run : runs)
        threads.emplace_back(RunDocument, root.Path(), prefix, &run);
    for (std::thread& thread : threads)
        thread.join();
    for (const DocumentRun& run : runs)
        EXPECT_EQ(run.status, 0) << run.document
                                 << ": an example failed (the last \"---\" line names it):\n"
                                 << run.output;
}

// The marker is found as the documents use it, and nothing else is taken
// for it.
TEST(ExampleMarkers, OnlyMarkedBlocksAreTaken) {
    std::vector<Block> blocks = MarkedBlocks("Text about ```` ```sh run ```` blocks.\n"
                                             "```` ```sh run ```` at a line's start.\n"
                                             "```sh\nnot this\n```\n"
                                             "```sh run\necho one\n```\n"
                                             "- a list item:\n"
                                             "  ```json file=a.json\n  {\"what\": 0}\n  ```\n"
                                             "```sh running\nnot this either\n```\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].line, 6);
    EXPECT_EQ(blocks[0].run, "echo one\n");
    EXPECT_EQ(blocks[1].file, "a.json");
    EXPECT_EQ(blocks[1].text, "{\"what\": 0}\n");
}

} // namespace
