#include <StorageStatus.h>

#include <cerrno>

namespace BPrivate {

status_t StatusFromErrno(int error) {
    switch (error) {
    case 0:
        return B_OK;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return B_PERMISSION_DENIED;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case ELOOP:
        return B_LINK_LIMIT;
    case EEXIST:
        return B_FILE_ERROR;
    case ENOMEM:
        return B_NO_MEMORY;
    case EINVAL:
        return B_BAD_VALUE;
    case EIO:
        return B_IO_ERROR;
    case EINTR:
        return B_INTERRUPTED;
    case EAGAIN:
        return B_WOULD_BLOCK;
    case EBUSY:
        return B_BUSY;
    default:
        return B_ERROR;
    }
}

} // namespace BPrivate
