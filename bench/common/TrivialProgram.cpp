// The least a program can be, linked statically so that no loader work is
// in its start: given a path, it opens that file for writing and closes it
// (the signal that a benchmark waiting on a FIFO sees), and exits. The
// baseline for what starting a program costs at the least.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 1)
        close(open(argv[1], O_WRONLY | O_CLOEXEC));
    return 0;
}
