#include <Handler.h>

#include <Looper.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Tokens are unique within the process, so a messenger's token never names
// a handler other than the one it was made for.
std::atomic<int32> sNextToken{1};

} // namespace

BHandler::BHandler(const char* name)
    : fName(name != nullptr ? strdup(name) : nullptr), fToken(sNextToken++) {}

BHandler::~BHandler() {
    if (fLooper != nullptr && static_cast<BHandler*>(fLooper) != this)
        fLooper->RemoveHandler(this);
    free(fName);
}

void BHandler::MessageReceived(BMessage*) {}

const char* BHandler::Name() const {
    return fName;
}
