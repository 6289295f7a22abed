// The kernel the machines of the kernel tests boot: Debian's, as the
// package linux-image-amd64 installs it on the host.
#pragma once

#include <string>

struct DebianKernel {
    std::string release; // "6.1.0-60-amd64"
    std::string image;   // /boot/vmlinuz-RELEASE
    std::string initrd;  // /boot/initrd.img-RELEASE, empty where there is none
    std::string modules; // /lib/modules/RELEASE
};

// The newest kernel of /boot whose modules are installed. Throws
// std::runtime_error, saying what to install, when there is none.
DebianKernel FindDebianKernel();
