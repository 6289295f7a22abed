// velnor-message: lets a person read and write a flattened message file,
// such as the settings file, through its JSON form.
#include <FileReplacement.h>
#include <MessageField.h>
#include <MessageJson.h>
#include <PrintableText.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: velnor-message print [--compact] FILE\n"
    "       velnor-message dump FILE\n"
    "       velnor-message write FILE < JSON\n"
    "\n"
    "Reads and writes flattened message files, such as the settings file.\n"
    "\n"
    "  print   show the message in FILE as JSON (see docs/message-json.md);\n"
    "          --compact puts each field, and each message a field holds, on\n"
    "          a line of its own: a settings file shows one binding a line\n"
    "  dump    show the message in FILE as the platform's readable dump\n"
    "  write   read one message as JSON from standard input and store it,\n"
    "          flattened, in FILE. Nothing is written unless the whole input\n"
    "          is a valid message (of at most 256 MiB of JSON). FILE is\n"
    "          written under a temporary name beside it and renamed over it,\n"
    "          so it never exists half-written and a full disk leaves it as\n"
    "          it was (a symbolic link is kept, and its target replaced)\n"
    "  --help  show this help\n";

constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// The JSON of the largest message there is (hex data takes two digits a
// byte) fits well within this.
constexpr size_t kMaxInputSize = 4 * BPrivate::kMaxFlattenedMessageSize;

int Fail(const std::string& what) {
    std::fprintf(stderr, "velnor-message: %s\n", what.c_str());
    return kFailure;
}

// Reads to the end, or until more than limit bytes are in: what lies beyond
// is left unread. False, with errno set, when a read fails.
bool ReadAtMost(int fd, size_t limit, std::string* bytes) {
    char chunk[65536];
    while (bytes->size() <= limit) {
        ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        bytes->append(chunk, static_cast<size_t>(count));
    }
    return true;
}

bool ReadMessage(const std::string& path, BMessage* message, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    // A file larger than any flattened message is refused unread.
    bool read = ReadAtMost(fd, BPrivate::kMaxFlattenedMessageSize, &bytes);
    int readError = errno;
    close(fd);
    if (!read) {
        *error = "cannot read " + path + ": " + std::strerror(readError);
        return false;
    }
    if (bytes.empty()) {
        *error = path + " is empty, not a flattened message";
        return false;
    }
    status_t status = message->Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    if (status != B_OK) {
        *error = path + " is not a flattened message (" + strerror_status(status) + ")";
        return false;
    }
    return true;
}

int Write(const std::string& path) {
    std::string text;
    if (!ReadAtMost(STDIN_FILENO, kMaxInputSize, &text))
        return Fail(std::string("cannot read standard input: ") + std::strerror(errno) + "; " +
                    path + " is left as it was");
    if (text.size() > kMaxInputSize)
        return Fail("standard input is larger than " + std::to_string(kMaxInputSize >> 20) +
                    " MiB, more than any message takes; " + path + " is left as it was");
    // Past a file-size limit a write fails, rather than ending the tool.
    signal(SIGXFSZ, SIG_IGN);
    BMessage message;
    std::string error;
    if (BPrivate::MessageFromJson(text, &message, &error) != B_OK)
        return Fail("standard input: " + error + "; " + path + " is left as it was");
    if (BPrivate::ReplaceFileWithMessage(path.c_str(), message, &error) != B_OK)
        return Fail(error + "; " + path + " is left as it was");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (words.empty()) {
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    const std::string command = words[0];
    if (command != "print" && command != "dump" && command != "write") {
        std::fprintf(stderr, "velnor-message: unknown command \"%s\"; see --help\n",
                     BPrivate::PrintableText(command).c_str());
        return kUsageError;
    }
    bool compact = command == "print" && words.size() > 1 && words[1] == "--compact";
    if (compact)
        words.erase(words.begin() + 1);
    // A file whose name starts with "--" is given as ./--name.
    if (words.size() > 1 && words[1].rfind("--", 0) == 0) {
        std::fprintf(stderr, "velnor-message: unknown option \"%s\" for %s; see --help\n",
                     BPrivate::PrintableText(words[1]).c_str(), command.c_str());
        return kUsageError;
    }
    if (words.size() < 2) {
        std::fprintf(stderr, "velnor-message: %s needs a FILE\n", command.c_str());
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    if (words.size() > 2) {
        std::fprintf(stderr,
                     "velnor-message: unexpected \"%s\" after the FILE: %s takes one FILE; "
                     "see --help\n",
                     BPrivate::PrintableText(words[2]).c_str(), command.c_str());
        return kUsageError;
    }
    const std::string& path = words[1];
    if (command == "write")
        return Write(path);
    BMessage message;
    std::string error;
    if (!ReadMessage(path, &message, &error))
        return Fail(error);
    if (command == "print")
        std::printf("%s\n", compact ? BPrivate::MessageToJsonLines(message).c_str()
                                    : BPrivate::MessageToJson(message, 2).c_str());
    else
        message.PrintToStream();
    return std::fflush(stdout) == 0 ? 0 : kFailure;
}
