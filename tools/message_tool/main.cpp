// velnor-message: lets a person read and write a flattened message file,
// such as the settings file, through its JSON form.
#include <MessageField.h>
#include <MessageJson.h>
#include <PrintableText.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
    "          is a valid message (of at most 256 MiB of JSON). An existing\n"
    "          FILE is rewritten in place, so that a program watching it (the\n"
    "          hotkey add-on watches its settings file) sees the change, once\n"
    "          the room for the new contents is taken; a new FILE is written\n"
    "          under a temporary name and renamed, so it never exists\n"
    "          half-written.\n"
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
    status_t status = message->Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    if (status != B_OK) {
        *error = path + " is not a flattened message (" + strerror_status(status) + ")";
        return false;
    }
    return true;
}

// Writes the bytes from the start of the file, then fsyncs.
bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t count = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += static_cast<size_t>(count);
    }
    return fsync(fd) == 0;
}

// The file's node stays the same, so a watch on it sees the change. The
// bytes are all in memory, and the room for them is taken, before the old
// ones are touched: a full disk or a file-size limit fails the write with
// the old contents whole.
bool RewriteInPlace(const std::string& path, const std::string& bytes, std::string* error) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    const off_t oldSize = info.st_size;
    const auto newSize = static_cast<off_t>(bytes.size());
    if (newSize > oldSize) {
        int reserveError = posix_fallocate(fd, oldSize, newSize - oldSize);
        if (reserveError != 0) {
            // Whatever part of the room was taken goes again.
            int restored = ftruncate(fd, oldSize);
            close(fd);
            *error = "no room to write " + path + ": " + std::strerror(reserveError) +
                     (restored == 0 ? "; it is left as it was" : "");
            return false;
        }
    }
    bool written = WriteAll(fd, bytes) && ftruncate(fd, newSize) == 0 && fsync(fd) == 0;
    int writeError = errno;
    close(fd);
    if (!written)
        *error = "writing " + path + " failed: " + std::strerror(writeError);
    return written;
}

bool WriteNew(const std::string& path, const std::string& bytes, std::string* error) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot write beside " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates 0600; a new file gets the usual mode instead.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, bytes);
    int writeError = errno;
    close(fd);
    if (written && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (written)
        writeError = errno;
    unlink(temporary.c_str());
    *error = "writing " + path + " failed: " + std::strerror(writeError);
    return false;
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
    ssize_t size = message.FlattenedSize();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    status_t status = size > 0 ? message.Flatten(bytes.data(), size) : B_ERROR;
    if (status != B_OK)
        return Fail(std::string("cannot flatten the message: ") + strerror_status(status));
    struct stat info;
    bool exists = stat(path.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode))
        return Fail(path + " is not a regular file");
    bool written = exists ? RewriteInPlace(path, bytes, &error) : WriteNew(path, bytes, &error);
    return written ? 0 : Fail(error);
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
