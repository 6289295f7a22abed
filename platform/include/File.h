// BFile: a regular file, read and written as a BPositionIO.
#pragma once

#include <DataIO.h>
#include <SupportDefs.h>

class BEntry;
struct entry_ref;

// Open modes: one access mode, OR'ed with creation flags.
enum {
    B_READ_ONLY = 0x0000,
    B_WRITE_ONLY = 0x0001,
    B_READ_WRITE = 0x0002,
    B_FAIL_IF_EXISTS = 0x0100,
    B_CREATE_FILE = 0x0200,
    B_ERASE_FILE = 0x0400,
    B_OPEN_AT_END = 0x0800,
};

class BFile : public BPositionIO {
public:
    BFile();
    // The path is mapped like a BEntry's; links are followed.
    BFile(const char* path, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    ~BFile() override;

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    void Unset();

    // B_OK; B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, B_IS_A_DIRECTORY,
    // B_BAD_TYPE (a FIFO, device or socket: only regular files open),
    // B_FILE_ERROR (B_FAIL_IF_EXISTS), B_BAD_VALUE, or B_NO_INIT.
    status_t InitCheck() const { return fStatus; }

    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;

private:
    status_t fStatus;
    int fFd;
};
