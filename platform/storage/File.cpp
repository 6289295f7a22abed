#include <File.h>

#include <Entry.h>
#include <EntryPaths.h>
#include <StorageStatus.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenFlags(uint32 openMode) {
    int flags = O_CLOEXEC;
    switch (openMode & 0x3) {
    case B_WRITE_ONLY:
        flags |= O_WRONLY;
        break;
    case B_READ_WRITE:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    if ((openMode & B_FAIL_IF_EXISTS) && (openMode & B_CREATE_FILE))
        flags |= O_EXCL;
    if (openMode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;
    return flags;
}

// Runs one read or write again when a signal interrupts it; answers the byte
// count or the error.
template <typename Call> ssize_t Transfer(Call call) {
    ssize_t count;
    do {
        count = call();
    } while (count < 0 && errno == EINTR);
    return count < 0 ? BPrivate::StatusFromErrno(errno) : count;
}

} // namespace

BFile::BFile() : fStatus(B_NO_INIT), fFd(-1) {}

BFile::BFile(const char* path, uint32 openMode) : fStatus(B_NO_INIT), fFd(-1) {
    SetTo(path, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : fStatus(B_NO_INIT), fFd(-1) {
    SetTo(entry, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : fStatus(B_NO_INIT), fFd(-1) {
    SetTo(ref, openMode);
}

BFile::~BFile() {
    Unset();
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
    Unset();
    const std::string absolute = BPrivate::AbsoluteLinuxPath(path);
    if (absolute.empty()) {
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    // Non-blocking only for the open itself, so that a FIFO or a device in
    // the file's place cannot hang the caller; it is then refused, since a
    // silent writer would hang every read instead.
    int fd;
    do {
        fd = open(absolute.c_str(), OpenFlags(openMode) | O_NONBLOCK, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fStatus = BPrivate::StatusFromErrno(errno);
        return fStatus;
    }
    struct stat info;
    status_t status = B_OK;
    if (fstat(fd, &info) != 0)
        status = BPrivate::StatusFromErrno(errno);
    else if (!S_ISREG(info.st_mode))
        status = S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    if (status != B_OK) {
        close(fd);
        fStatus = status;
        return fStatus;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fFd = fd;
    fStatus = B_OK;
    return fStatus;
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    if (entry == nullptr || entry->InitCheck() != B_OK) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(entry->Path(), openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
    if (ref == nullptr || ref->path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(ref->path, openMode);
}

void BFile::Unset() {
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fStatus = B_NO_INIT;
}

ssize_t BFile::Read(void* buffer, size_t size) {
    if (fStatus != B_OK)
        return fStatus;
    return Transfer([&] { return read(fFd, buffer, size); });
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (fStatus != B_OK)
        return fStatus;
    return Transfer([&] { return write(fFd, buffer, size); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
    if (fStatus != B_OK)
        return fStatus;
    return Transfer([&] { return pread(fFd, buffer, size, position); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
    if (fStatus != B_OK)
        return fStatus;
    return Transfer([&] { return pwrite(fFd, buffer, size, position); });
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
    if (fStatus != B_OK)
        return fStatus;
    const off_t result = lseek(fFd, position, static_cast<int>(seekMode));
    return result < 0 ? BPrivate::StatusFromErrno(errno) : result;
}

off_t BFile::Position() const {
    if (fStatus != B_OK)
        return fStatus;
    const off_t result = lseek(fFd, 0, SEEK_CUR);
    return result < 0 ? BPrivate::StatusFromErrno(errno) : result;
}

status_t BFile::SetSize(off_t size) {
    if (fStatus != B_OK)
        return fStatus;
    return ftruncate(fFd, size) == 0 ? B_OK : BPrivate::StatusFromErrno(errno);
}

status_t BFile::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    struct stat info;
    if (fstat(fFd, &info) != 0)
        return BPrivate::StatusFromErrno(errno);
    *size = info.st_size;
    return B_OK;
}
