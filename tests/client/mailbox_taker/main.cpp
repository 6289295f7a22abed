// Takes the hotkey add-on's mailbox out of its command port, prints "taken",
// and then holds it until killed or until its standard input ends: a client
// that dies between its read and its requests.
#include <KeyCommandMap.h>

#include <OS.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 1) {
        fputs("Usage: mailbox-taker\n"
              "Takes the mailbox out of the command port and holds it until killed or\n"
              "until standard input ends.\n",
              strcmp(argv[1], "--help") == 0 ? stdout : stderr);
        return strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    char buffer[2048];
    int32 code;
    if (port < 0 || read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 10000000) <= 0) {
        fputs("mailbox-taker: no mailbox in the command port\n", stderr);
        return 1;
    }
    puts("taken");
    fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
