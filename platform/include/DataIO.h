// BDataIO: a byte stream. BPositionIO adds a position; BMallocIO keeps the
// bytes in memory. BFile (Storage Kit) is the file implementation.
#pragma once

#include <SupportDefs.h>

#include <vector>

class BDataIO {
public:
    BDataIO();
    virtual ~BDataIO();

    // Reads up to size bytes; answers the count read (0 at the end) or a
    // negative error.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    // Writes size bytes; answers the count written or a negative error.
    virtual ssize_t Write(const void* buffer, size_t size) = 0;

    // Reads exactly size bytes: B_OK, or an error when fewer were there.
    status_t ReadExactly(void* buffer, size_t size);
    status_t WriteExactly(const void* buffer, size_t size);

    BDataIO(const BDataIO&) = delete;
    BDataIO& operator=(const BDataIO&) = delete;
};

class BPositionIO : public BDataIO {
public:
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;

    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;
    // seekMode is SEEK_SET, SEEK_CUR or SEEK_END; answers the new position
    // or a negative error.
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;
    virtual off_t Position() const = 0;
    virtual status_t SetSize(off_t size) = 0;
    virtual status_t GetSize(off_t* size) const;
};

class BMallocIO : public BPositionIO {
public:
    BMallocIO();
    ~BMallocIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;

    const void* Buffer() const { return fData.data(); }
    size_t BufferLength() const { return fData.size(); }

private:
    std::vector<char> fData;
    off_t fPosition = 0;
};

// A read-only stream over bytes owned by the caller.
class BMemoryIO : public BPositionIO {
public:
    BMemoryIO(const void* data, size_t length);
    ~BMemoryIO() override;

    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override { return fPosition; }
    status_t SetSize(off_t size) override;

private:
    const char* fData;
    size_t fLength;
    off_t fPosition = 0;
};
