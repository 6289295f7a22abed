// The JSON form of a BMessage, the same everywhere: input server output,
// event scripts, the message tool. The form is described field by field in
// docs/message-json.md.
#pragma once

#include <Message.h>

#include <string>
#include <string_view>

namespace BPrivate {

// The message as JSON: one line when indent is negative, else indented by
// that many spaces per level.
std::string MessageToJson(const BMessage& message, int indent = -1);

// The message as JSON with each of its fields on a line of its own, and each
// message a field holds on one line of its own: a settings file shows one
// binding a line. Reads back as the same message.
std::string MessageToJsonLines(const BMessage& message);

// Rebuilds a message from its JSON form. On success answers B_OK and
// replaces *message. On failure answers B_BAD_DATA, leaves *message as it was
// and, when error is given, says what is wrong and where: for text that is
// not JSON at all, at which line and column of text ("malformed JSON at line
// 3, column 7: ..."), for a message that is wrong, in which field and value.
// A caller that shows text inside something larger passes errorAt: text
// that is not JSON then sets it to the offset in text where reading stopped,
// and the error says only what is wrong there. Pointer fields are refused: a pointer
// means something only inside the process that added it.
status_t MessageFromJson(std::string_view text, BMessage* message, std::string* error = nullptr,
                         size_t* errorAt = nullptr);

// The input server's output lines, without the newline:
// {"event":<message>} for a delivered event, {"notice":<message>} for a
// platform notice.
std::string EventLine(const BMessage& event);
std::string NoticeLine(const BMessage& notice);
// The same appended to *text, for a writer that gathers many lines.
void AppendEventLine(const BMessage& event, std::string* text);
void AppendNoticeLine(const BMessage& notice, std::string* text);

// Reads such a line back: B_OK with the message and whether it is a notice,
// or B_BAD_DATA (and *message as it was) for any other line.
status_t MessageFromLine(std::string_view line, BMessage* message, bool* isNotice,
                         std::string* error = nullptr);

} // namespace BPrivate
