#include "SendMessageCommandActuator.h"

#include "DecimalNumbers.h"

#include <AppDefs.h>
#include <Messenger.h>
#include <Roster.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// How long a send waits for room in the target's queue. The executor runs
// every later command of every hotkey after this one, so it must not wait
// for good on an application that has stopped reading.
constexpr bigtime_t kSendTimeout = 1000000;

// The message code: 'abcd' (a four-character code), 0x1234 (hexadecimal) or
// decimal; anything else reads as far as atoi would. A number beyond the
// code's 32 bits is held at the end, as a decimal one is, never cut.
uint32 ParseMessageCode(const char* text) {
    if (std::strlen(text) == 6 && text[0] == '\'' && text[5] == '\'') {
        const unsigned char* c = reinterpret_cast<const unsigned char*>(text) + 1;
        return uint32(c[0]) << 24 | uint32(c[1]) << 16 | uint32(c[2]) << 8 | uint32(c[3]);
    }
    if (std::strncmp(text, "0x", 2) == 0)
        return uint32(
            std::min<unsigned long long>(std::strtoull(text + 2, nullptr, 16), UINT32_MAX));
    return uint32(DecimalToInt32(text));
}

enum FieldKind { kString, kInt8, kInt16, kInt32, kInt64, kBool, kFloat, kDouble, kPoint, kRect };

// Compared over each keyword's own length, in this order: the first that
// matches decides, so "int32x" is an int32.
const struct {
    const char* keyword;
    FieldKind kind;
} kFieldTypes[] = {
    {"string", kString}, {"int8", kInt8}, {"int16", kInt16}, {"int32", kInt32},
    {"int64", kInt64},   {"bool", kBool}, {"float", kFloat}, {"double", kDouble},
    {"point", kPoint},   {"rect", kRect},
};

FieldKind KindOf(const char* typeText) {
    for (const auto& type : kFieldTypes) {
        if (strncasecmp(typeText, type.keyword, std::strlen(type.keyword)) == 0)
            return type.kind;
    }
    return kString;
}

} // namespace

SendMessageCommandActuator::SendMessageCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv) {
    if (argc > 1)
        fSignature = argv[1];
    if (argc > 2)
        fMessage.what = ParseMessageCode(argv[2]);
    for (int32 i = 3; i < argc; i++)
        AddField(argv[i]);
}

SendMessageCommandActuator::SendMessageCommandActuator(BMessage* archive)
    : CommandActuator(archive) {
    archive->FindString("signature", &fSignature);
    archive->FindMessage("sendmsg", &fMessage);
}

SendMessageCommandActuator::~SendMessageCommandActuator() = default;

status_t SendMessageCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    into->AddString("signature", fSignature);
    into->AddMessage("sendmsg", &fMessage);
    return status;
}

void SendMessageCommandActuator::AddField(const char* word) {
    BString name(word);
    int32 equals = name.FindFirst('=');
    if (equals < 0) {
        fMessage.AddBool(word, true);
        return;
    }
    const char* value = word + equals + 1;
    int32 colon = name.FindFirst(':');
    if (colon < 0 || colon > equals) {
        name.Truncate(equals);
        fMessage.AddString(name.String(), value);
        return;
    }
    name.Truncate(colon);
    const char* field = name.String();
    switch (KindOf(word + colon + 1)) {
    case kString:
        fMessage.AddString(field, value);
        break;
    case kInt8:
        fMessage.AddInt8(field, int8(DecimalToInt32(value)));
        break;
    case kInt16:
        fMessage.AddInt16(field, int16(DecimalToInt32(value)));
        break;
    case kInt32:
        fMessage.AddInt32(field, DecimalToInt32(value));
        break;
    case kInt64:
        fMessage.AddInt64(field, DecimalToInt32(value));
        break;
    case kBool:
        fMessage.AddBool(field, value[0] == 't' || value[0] == 'T');
        break;
    case kFloat:
        fMessage.AddFloat(field, float(std::atof(value)));
        break;
    case kDouble:
        fMessage.AddDouble(field, std::atof(value));
        break;
    case kPoint: {
        float xy[2] = {0, 0};
        ParseFloatArgs(xy, 2, value);
        fMessage.AddPoint(field, BPoint(xy[0], xy[1]));
        break;
    }
    case kRect: {
        float edges[4] = {0, 0, 0, 0};
        ParseFloatArgs(edges, 4, value);
        fMessage.AddRect(field, BRect(edges[0], edges[1], edges[2], edges[3]));
        break;
    }
    }
}

void SendMessageCommandActuator::ParseFloatArgs(float* values, int count, const char* text) const {
    for (int i = 0; i < count; i++) {
        values[i] = float(std::atof(text));
        const char* comma = std::strchr(text, ',');
        if (comma == nullptr)
            return;
        text = comma + 1;
    }
}

filter_result SendMessageCommandActuator::KeyEvent(const BMessage* keyMsg, BList*, void** asyncData,
                                                   BMessage*) {
    // A marker, not data: the executor's instance has the message from the
    // archive, and there is nothing to release.
    if (IsKeyDown(keyMsg))
        *asyncData = AsyncMarker();
    return B_SKIP_MESSAGE;
}

void SendMessageCommandActuator::KeyEventAsync(const BMessage*, void*) {
    if (be_roster == NULL)
        return;
    if (fSignature.Length() == 0) {
        ShowErrorAlert("Velnor SendMessage Error",
                       "SendMessage:  Target App Signature not specified");
        return;
    }
    // An application that does not run is not started, and nobody is told.
    status_t status = B_ERROR;
    BMessenger target(fSignature.String(), -1, &status);
    if (status != B_OK)
        return;
    // On a time-out the message is dropped.
    target.SendMessage(&fMessage, static_cast<BHandler*>(NULL), kSendTimeout);
}

BArchivable* SendMessageCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "SendMessageCommandActuator"))
        return NULL;
    return new SendMessageCommandActuator(archive);
}
