#include <DataIO.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

BDataIO::BDataIO() = default;

BDataIO::~BDataIO() = default;

status_t BDataIO::ReadExactly(void* buffer, size_t size) {
    char* out = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t got = Read(out, size);
        if (got < 0)
            return static_cast<status_t>(got);
        if (got == 0)
            return B_BAD_DATA;
        out += got;
        size -= static_cast<size_t>(got);
    }
    return B_OK;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size) {
    const char* in = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t put = Write(in, size);
        if (put < 0)
            return static_cast<status_t>(put);
        if (put == 0)
            return B_IO_ERROR;
        in += put;
        size -= static_cast<size_t>(put);
    }
    return B_OK;
}

ssize_t BPositionIO::Read(void* buffer, size_t size) {
    off_t position = Position();
    ssize_t got = ReadAt(position, buffer, size);
    if (got > 0)
        Seek(position + got, SEEK_SET);
    return got;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
    off_t position = Position();
    ssize_t put = WriteAt(position, buffer, size);
    if (put > 0)
        Seek(position + put, SEEK_SET);
    return put;
}

status_t BPositionIO::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    // Measuring needs Seek, which is not const; the position is restored.
    auto* self = const_cast<BPositionIO*>(this);
    off_t position = self->Position();
    off_t end = self->Seek(0, SEEK_END);
    self->Seek(position, SEEK_SET);
    if (end < 0)
        return static_cast<status_t>(end);
    *size = end;
    return B_OK;
}

namespace {

// The position that Seek asks for, or -1 when it is negative or overflows.
off_t SeekTarget(off_t position, uint32 seekMode, off_t current, off_t length) {
    off_t base;
    switch (seekMode) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = current;
        break;
    case SEEK_END:
        base = length;
        break;
    default:
        return -1;
    }
    if ((position > 0 && base > std::numeric_limits<off_t>::max() - position) ||
        base + position < 0)
        return -1;
    return base + position;
}

} // namespace

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO() = default;

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size) {
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if (static_cast<uint64>(position) >= fData.size())
        return 0;
    size_t available = fData.size() - static_cast<size_t>(position);
    size_t count = std::min(size, available);
    std::memcpy(buffer, fData.data() + position, count);
    return static_cast<ssize_t>(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size) {
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if (size > static_cast<size_t>(std::numeric_limits<ssize_t>::max()) ||
        static_cast<uint64>(position) > std::numeric_limits<size_t>::max() - size)
        return B_NO_MEMORY;
    size_t end = static_cast<size_t>(position) + size;
    try {
        if (end > fData.size())
            fData.resize(end);
    } catch (const std::exception&) { // bad_alloc or length_error
        return B_NO_MEMORY;
    }
    if (size > 0)
        std::memcpy(fData.data() + position, buffer, size);
    return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode) {
    off_t target = SeekTarget(position, seekMode, fPosition, static_cast<off_t>(fData.size()));
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size) {
    if (size < 0)
        return B_BAD_VALUE;
    try {
        fData.resize(static_cast<size_t>(size));
    } catch (const std::exception&) { // bad_alloc or length_error
        return B_NO_MEMORY;
    }
    return B_OK;
}

BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(static_cast<const char*>(data)), fLength(data != nullptr ? length : 0) {}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size) {
    if (buffer == nullptr || position < 0)
        return B_BAD_VALUE;
    if (static_cast<uint64>(position) >= fLength)
        return 0;
    size_t count = std::min(size, fLength - static_cast<size_t>(position));
    std::memcpy(buffer, fData + position, count);
    return static_cast<ssize_t>(count);
}

ssize_t BMemoryIO::WriteAt(off_t, const void*, size_t) {
    return B_NOT_ALLOWED;
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode) {
    off_t target = SeekTarget(position, seekMode, fPosition, static_cast<off_t>(fLength));
    if (target < 0)
        return B_BAD_VALUE;
    fPosition = target;
    return fPosition;
}

status_t BMemoryIO::SetSize(off_t) {
    return B_NOT_ALLOWED;
}
