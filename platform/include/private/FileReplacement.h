// Writing a whole file the safe way: a new file beside it, renamed over it,
// so that a reader sees the old contents or the new, never half of them, and
// a full disk leaves the old file as it was.
#pragma once

#include <SupportDefs.h>

#include <string>

class BMessage;

namespace BPrivate {

// Makes the file at path (a /boot path is mapped; a symbolic link is
// followed to its target, which is replaced and the link kept) hold exactly
// the bytes. The new file keeps an existing file's permissions, else gets
// the usual ones; file and folder are synced before B_OK is returned. On
// failure nothing is left behind, the old file is unchanged, and *error
// says what went wrong in a sentence that names the path. A path that
// leads to something other than a regular file is refused (B_BAD_TYPE).
status_t ReplaceFile(const char* path, const std::string& bytes, std::string* error);
// The same with the message's flattened bytes; a message that does not
// flatten writes nothing.
status_t ReplaceFileWithMessage(const char* path, const BMessage& message, std::string* error);

} // namespace BPrivate
