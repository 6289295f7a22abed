// dovelnor: joins its arguments into one command text, builds and archives
// the actuator it describes, and hands the archive to the running hotkey
// add-on through its command port: take the mailbox out of the port, ask the
// map through the mailbox's messenger to put a fresh one back, then send the
// command. It learns nothing of how the command went.
#include <CommandActuators.h>
#include <KeyCommandMap.h>
#include <KeyInfos.h>

#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <PrintableText.h>
#include <String.h>

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int kUsageStatus = 5;
constexpr int kFailureStatus = 10;

// The mailbox is written in one port message of at most this size.
constexpr size_t kMailboxBufferSize = 2048;
// While another client holds the mailbox, it comes back within this time.
constexpr bigtime_t kMailboxReadTimeout = 250000;

constexpr char kHelp[] =
    "Usage: dovelnor COMMAND...\n"
    "\n"
    "Has the running hotkey add-on carry out one command, as if a hotkey bound\n"
    "to it had been pressed. The arguments, joined with single spaces, are the\n"
    "command text: \"*\" and a keyword with its arguments (*InsertString,\n"
    "*MoveMouse, *MoveMouseTo, *MouseButton, *LaunchHandler, *Multi,\n"
    "*MouseDown, *MouseUp, *SendMessage, *Key and *TapHold, which here tap\n"
    "their key or run their tap; any other keyword beeps), or a\n"
    "program, document or folder to launch with its arguments (a name\n"
    "without a slash is found on the add-on's PATH, ~ is the home folder).\n"
    "See docs/commands.md.\n"
    "\n"
    "Prints nothing on success and exits with 0; prints one error line and\n"
    "exits with 5 for a missing command, 10 for any other failure.\n"
    "\n"
    "  --help  show this help (as the only argument)\n";

// The arguments joined by single spaces, empty ones skipped. No quoting is
// added: an argument holding spaces splits as if typed as separate words.
BString JoinArguments(int argc, char** argv) {
    BString text;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '\0')
            continue;
        if (text.Length() > 0)
            text += " ";
        text += argv[i];
    }
    return text;
}

// The steps once the mailbox is taken: it is printed after the error line,
// as far as it was rebuilt.
int SendToMap(const char* buffer, ssize_t size, const BMessage& archive) {
    BMessage mailbox;
    const char* error = nullptr;
    BMessenger target;
    // Exactly the bytes the read gave: what is in the port is anyone's.
    if (mailbox.Unflatten(buffer, size) != B_OK) {
        error = "Error parsing BMessage from port!\n";
    } else if (mailbox.FindMessenger("target", &target) != B_OK) {
        error = "Couldn't find BMessenger in message!\n";
    } else {
        BMessage replenish(REPLENISH_PORT);
        BMessage execute(EXECUTE_ACTUATOR);
        execute.AddMessage("act", &archive);
        // Both go out before the map has answered for either: the command
        // waits on no answer of its own. Where the request for a new
        // mailbox fails, so does the command, at the same port.
        const BMessage* requests[] = {&replenish, &execute};
        status_t results[std::size(requests)];
        target.SendMessagesInOrder(requests, std::size(requests), results);
        if (results[0] != B_OK)
            error = "Couldn't send replenish BMessage!\n";
        else if (results[1] != B_OK)
            error = "Couldn't send doIt BMessage!\n";
    }
    if (error == nullptr)
        return 0;
    fputs(error, stdout);
    mailbox.PrintToStream();
    return kFailureStatus;
}

int Run(const char* text) {
    CommandActuator* actuator = CreateCommandActuator(text);
    if (actuator == nullptr) {
        printf("Error, couldn't create Command Actuator for [%s]\n",
               BPrivate::PrintableText(text).c_str());
        return kFailureStatus;
    }
    BMessage archive;
    if (actuator->Archive(&archive, true) != B_OK) {
        fputs("Error, couldn't archive CommandActuator!\n", stdout);
        delete actuator;
        return kFailureStatus;
    }

    int status = kFailureStatus;
    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    if (port < 0) {
        fputs("Error, couldn't find VelnorCatcher port.  Is Velnor 1.26+ installed and running?\n",
              stdout);
    } else {
        char buffer[kMailboxBufferSize];
        int32 code;
        ssize_t size =
            read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, kMailboxReadTimeout);
        if (size <= 0)
            fputs("Error reading data from port!\n", stdout);
        else
            status = SendToMap(buffer, size, archive);
    }
    delete actuator;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs("usage:  dovelnor '*InsertString hi there!'\n", stdout);
        return kUsageStatus;
    }
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(kHelp, stdout);
        return 0;
    }
    BString text = JoinArguments(argc, argv);
    RegisterCommandActuators();
    // Key names in keystroke text resolve here exactly as in the add-on.
    InitKeyIndices();
    return Run(text.String());
}
