#include "KeyCommandMap.h"

#include "HotkeyTable.h"
#include "KeyChain.h"

#include <AppDefs.h>
#include <Archivable.h>
#include <BindingsText.h>
#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <Entry.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <KeyEventMaker.h>
#include <KeyHolder.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <NodeMonitor.h>
#include <Path.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The input server's thread must never wait long for the executor: a
// stalled executor would otherwise stop every keyboard and pointer event of
// the machine once its queue is full. Requests that find no room within
// this time are dropped.
constexpr bigtime_t kExecutorSendTimeout = 5000;

// The mailbox is read by clients into a buffer of this size.
constexpr ssize_t kMailboxBufferSize = 2048;
constexpr bigtime_t kMailboxWriteTimeout = 250000;
// How long the port may stay empty, with no replenish handled, before its
// mailbox counts as lost.
constexpr std::chrono::seconds kMailboxLostAfter{1};

// How long a chain of keys waits for its next key.
constexpr int64 kChainTimeout = 1000000;

constexpr int32 kLooperCapacity = 100;
constexpr int32 kPortCapacity = 1;
constexpr int32 kListBlockSize = 20;
// What one drain may run: a burst of queued commands, or one of them typing
// a long text, holds the input server's thread up no longer than this.
constexpr size_t kDrainCommands = 32;
constexpr int32 kDrainEvents = 512;

// Truncates toward zero. A position outside the int32 range (or not a
// number) would make the plain conversion undefined, so it saturates.
int32 TruncateToInt32(float value) {
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int32(value);
}

} // namespace

// A flattened message is no larger than 64 MiB, so its size fits.
hks::hks(int32 keyCode, BitFieldTester* modifierTester, CommandActuator* command,
         const BMessage& archive)
    : key(keyCode), actuatorMsgSize(uint32(archive.FlattenedSize())), tester(modifierTester),
      actuator(command) {
    archive.Flatten(reinterpret_cast<char*>(this + 1), actuatorMsgSize);
}

void* hks::operator new(size_t size, const BMessage& actuatorMsg) {
    return ::operator new(size + size_t(actuatorMsg.FlattenedSize()));
}

void hks::operator delete(void* record) {
    ::operator delete(record);
}

void hks::operator delete(void* record, const BMessage&) {
    ::operator delete(record);
}

hks::~hks() {
    delete actuator;
    delete tester;
}

bool hks::DoModifiersMatch(uint32 modifiers) const {
    return tester->isMatching(modifiers);
}

std::string hks::Line() const {
    BMessage testerArchive;
    BMessage actuatorArchive;
    const std::string_view flattened = GetActuatorMsg();
    tester->Archive(&testerArchive, true);
    actuatorArchive.Unflatten(flattened.data(), ssize_t(flattened.size()));
    return BindingLine(HotkeyEntryOf(key, testerArchive, actuatorArchive));
}

KeyCommandMap::KeyCommandMap(const char* path)
    : BLooper(nullptr, B_NORMAL_PRIORITY, kLooperCapacity), port(-1), settingsPath(nullptr),
      hotkeys(nullptr), keyEvents(std::make_unique<KeyEventMaker>()) {
    size_t length = strlen(path) + 1;
    settingsPath = new char[length];
    memcpy(settingsPath, path, length);

    WatchSettingsPath();

    PostMessage(SETTINGS_CHANGED);

    port = create_port(kPortCapacity, VELNOR_CATCHER_PORT_NAME);
    if (port < 0) {
        // The hotkeys still work; only clients such as dovelnor cannot
        // reach the map, and they would only say that no add-on runs.
        std::fprintf(stderr, "VelnorCatcher: cannot make the command port %s: %s\n",
                     VELNOR_CATCHER_PORT_NAME, strerror_status(port));
        return;
    }
    PutMessageToPort();
    mailboxWatch = std::thread(&KeyCommandMap::WatchMailbox, this);
}

KeyCommandMap::~KeyCommandMap() {
    // Closing the port ends the watch's wait for the mailbox to be taken.
    if (port >= 0)
        close_port(port);
    if (mailboxWatch.joinable()) {
        {
            std::lock_guard<std::mutex> guard(watchLock);
            watchStop = true;
        }
        watchWake.notify_all();
        mailboxWatch.join();
    }
    stop_watching(this, nullptr);
    for (const HeldKey& held : heldKeys) {
        if (held.owned)
            delete held.record;
    }
    delete hotkeys;
    delete[] settingsPath;
}

void KeyCommandMap::MessageReceived(BMessage* message) {
    switch (message->what) {
    case SETTINGS_CHANGED:
        ReloadSettings();
        break;
    case B_NODE_MONITOR:
        if (ConcernsSettings(message)) {
            WatchSettingsPath();
            ReloadSettings();
        }
        break;
    case EXECUTE_ACTUATOR:
        QueueCommand(message);
        break;
    case REPLENISH_PORT:
        replenishCount++;
        PutMessageToPort();
        break;
    case KEY_HOLD_TIME:
        enqueue_input_event(new BMessage(KEY_HOLD_TIME));
        break;
    default:
        break;
    }
}

void KeyCommandMap::WatchSettingsPath() {
    std::vector<node_ref> nodes;
    watchedEntries.clear();
    WatchFolderOf(settingsPath, false, &nodes);
    if (BEntry(settingsPath, false).IsSymLink())
        WatchFolderOf(settingsPath, true, &nodes);
    BEntry file(settingsPath, true);
    node_ref node;
    if (file.GetNodeRef(&node) == B_OK && watch_node(&node, B_WATCH_STAT, this, nullptr) == B_OK)
        nodes.push_back(node);

    // The new watches are in place before the old ones end, so no change
    // falls between the two.
    for (node_ref& old : watchedNodes) {
        if (std::find(nodes.begin(), nodes.end(), old) == nodes.end())
            watch_node(&old, B_STOP_WATCHING, this, nullptr);
    }
    watchedNodes = std::move(nodes);
}

void KeyCommandMap::WatchFolderOf(const char* path, bool traverse, std::vector<node_ref>* nodes) {
    BEntry entry(path, traverse);
    if (entry.InitCheck() != B_OK && traverse)
        return;
    // The path, then each folder above it that is not there (yet), up to the
    // first whose folder is: that folder tells when the next one comes.
    std::vector<BPath> missing{entry.InitCheck() == B_OK ? BPath(&entry) : BPath(path)};
    BPath above;
    while (missing.back().GetParent(&above) == B_OK && !BEntry(above.Path(), true).IsDirectory())
        missing.push_back(above);
    while (!missing.empty()) {
        const BPath below = missing.back();
        missing.pop_back();
        node_ref folder;
        if (below.GetParent(&above) != B_OK ||
            BEntry(above.Path(), true).GetNodeRef(&folder) != B_OK ||
            watch_node(&folder, B_WATCH_DIRECTORY, this, nullptr) != B_OK)
            return;
        nodes->push_back(folder);
        watchedEntries.emplace_back(folder, below.Leaf());
        // A folder made since it was looked for was made before the watch:
        // go on down to the next.
        if (!BEntry(below.Path(), true).IsDirectory())
            return;
    }
}

bool KeyCommandMap::ConcernsSettings(const BMessage* notice) const {
    int32 opcode = 0;
    if (notice->FindInt32("opcode", &opcode) != B_OK ||
        (opcode != B_ENTRY_CREATED && opcode != B_ENTRY_REMOVED && opcode != B_ENTRY_MOVED))
        return true;
    int32 device = 0;
    int64 directory = 0;
    const char* name = nullptr;
    if (notice->FindInt32("device", &device) != B_OK || notice->FindString("name", &name) != B_OK ||
        (notice->FindInt64("directory", &directory) != B_OK &&
         notice->FindInt64("to directory", &directory) != B_OK &&
         notice->FindInt64("from directory", &directory) != B_OK))
        return true;
    const node_ref folder(static_cast<dev_t>(device), static_cast<ino_t>(directory));
    for (const auto& [watched, leaf] : watchedEntries) {
        if (watched == folder && leaf == name)
            return true;
    }
    return false;
}

void KeyCommandMap::ReloadSettings() {
    if (reloadsCancelled)
        return;
    BFile file(settingsPath, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return;
    std::vector<std::unique_ptr<KeyChain>> chains;
    BList* records = LoadHotkeyTable(&file, &reloadsCancelled, &chains);
    if (records == nullptr)
        return;

    HotkeyTable* table = new HotkeyTable(records, std::move(chains));
    std::array<uint64, 4> bits = table->KeyBits();
    for (size_t i = 0; i < bits.size(); i++)
        boundKeys[i] |= bits[i];
    // Fewer bits screen fewer words: what both tables require or forbid.
    const std::array<uint64, 256> screens = table->KeyScreens();
    for (size_t key = 0; key < screens.size(); key++)
        keyScreens[key] &= screens[key];
    HotkeyTable* discarded = table;
    if (lock.Lock()) {
        discarded = hotkeys;
        hotkeys = table;
        // A chain begun with the old table breaks at the next event.
        if (pendingChain != nullptr)
            pendingChain->candidates.clear();
        // A key held through the old table is released through it too.
        for (HeldKey& held : heldKeys) {
            if (!held.owned && discarded != nullptr) {
                discarded->Release(held.record);
                held.owned = true;
            }
        }
        lock.Unlock();
        for (size_t i = 0; i < bits.size(); i++)
            boundKeys[i] = bits[i];
        for (size_t key = 0; key < screens.size(); key++)
            keyScreens[key] = screens[key];
    }
    // No walk can still use the old table once the swap is done.
    delete discarded;
}

namespace {

// The record of one "spec" entry, or null when the entry cannot be used.
hks* RecordOf(const BMessage& entry) {
    int32 key;
    BMessage actuatorMsg;
    BMessage testerMsg;
    if (entry.FindInt32("key", &key) != B_OK || entry.FindMessage("act", &actuatorMsg) != B_OK ||
        entry.FindMessage("modtester", &testerMsg) != B_OK)
        return nullptr;

    BArchivable* testerObject = instantiate_object(&testerMsg);
    if (testerObject == nullptr)
        return nullptr;
    BitFieldTester* tester = dynamic_cast<BitFieldTester*>(testerObject);
    if (tester == nullptr) {
        delete testerObject;
        return nullptr;
    }

    BArchivable* actuatorObject = instantiate_object(&actuatorMsg);
    if (actuatorObject == nullptr) {
        delete tester;
        return nullptr;
    }
    CommandActuator* actuator = dynamic_cast<CommandActuator*>(actuatorObject);
    if (actuator == nullptr) {
        delete actuatorObject;
        delete tester;
        return nullptr;
    }
    return new (actuatorMsg) hks(key, tester, actuator, actuatorMsg);
}

} // namespace

BList* KeyCommandMap::LoadHotkeyTable(BDataIO* source, const std::atomic<bool>* cancelled,
                                      std::vector<std::unique_ptr<KeyChain>>* chains) {
    BList* table = new BList(kListBlockSize);
    // What the settings hold besides their entries is not used.
    BMessage rest;
    status_t status = rest.Unflatten(source, "spec", [&](BMessage& entry) {
        if (cancelled != nullptr && *cancelled)
            return B_CANCELED;
        if (entry.HasData("chain", B_MESSAGE_TYPE)) {
            if (std::unique_ptr<KeyChain> chain = KeyChain::FromEntry(entry);
                chain != nullptr && chains != nullptr)
                chains->push_back(std::move(chain));
        } else if (hks* record = RecordOf(entry)) {
            table->AddItem(record);
        }
        return B_OK;
    });
    // Entries whose type code was damaged are no entries: loading none of
    // them would drop every hotkey as an empty file does.
    type_code damaged = 0;
    if (status == B_OK && rest.GetInfo("spec", &damaged) == B_OK)
        status = B_BAD_DATA;
    if (status != B_OK) {
        DeleteHKSList(table);
        return nullptr;
    }
    return table;
}

bool KeyCommandMap::MayBeBound(int32 key) const {
    if (key < 0 || key >= 256)
        return true;
    return (boundKeys[size_t(key) / 64] & (uint64(1) << (key % 64))) != 0;
}

bool KeyCommandMap::MayMatch(int32 key, uint32 modifiers) const {
    if (key < 0 || key >= 256)
        return true;
    const uint64 screen = keyScreens[size_t(key)];
    return ModifierScreen{uint32(screen), uint32(screen >> 32), false}.Passes(modifiers);
}

void KeyCommandMap::CancelReloads() {
    reloadsCancelled = true;
}

void KeyCommandMap::DeleteHKSList(BList* list) {
    if (list == nullptr)
        return;
    for (int32 i = 0; i < list->CountItems(); i++)
        delete static_cast<hks*>(list->ItemAt(i));
    delete list;
}

void KeyCommandMap::PutMessageToPort() {
    if (port < 0)
        return;
    BMessenger self(this, nullptr);
    BMessage mailbox(0);
    mailbox.AddMessenger("target", self);
    ssize_t size = mailbox.FlattenedSize();
    if (size < 0 || size > kMailboxBufferSize)
        return;
    char buffer[kMailboxBufferSize];
    if (mailbox.Flatten(buffer, kMailboxBufferSize) != B_OK)
        return;
    write_port_etc(port, 0, buffer, size_t(size), B_TIMEOUT, kMailboxWriteTimeout);
}

void KeyCommandMap::WatchMailbox() {
    BMessenger self(this, nullptr);
    // Sleeps while the port holds the mailbox, so an idle add-on never
    // wakes; only once a client has taken it does the watch time its return.
    while (wait_for_port_room(port, 0, B_INFINITE_TIMEOUT) == B_OK) {
        uint32 replenishesThen = replenishCount;
        std::unique_lock<std::mutex> guard(watchLock);
        if (watchWake.wait_for(guard, kMailboxLostAfter, [this] { return watchStop; }))
            return;
        if (port_count(port) != 0 || replenishCount != replenishesThen)
            continue;
        // Never waits: with the map's queue full, the next look retries.
        BMessage replenish(REPLENISH_PORT);
        self.SendMessage(&replenish, nullptr, 0);
    }
}

void KeyCommandMap::QueueCommand(const BMessage* request) {
    BMessage archive;
    if (request->FindMessage("act", &archive) != B_OK)
        return;
    if (!lock.Lock())
        return;
    injected.push_back(std::make_unique<BMessage>(archive));
    commandsQueued = true;
    lock.Unlock();
    // The event's drain runs the command just queued. Without it, a command
    // sent before any pointer event would wait for whatever input comes
    // next, on an idle machine for ever.
    RequestPointerEvent();
}

void KeyCommandMap::RequestPointerEvent() {
    // Before the first pointer event the pointer is still at its start
    // place, the screen's origin (a failed find leaves `where` alone).
    BPoint where(0, 0);
    mouseLock.Lock();
    lastMouseMsg.FindPoint("where", &where);
    mouseLock.Unlock();
    // The pointer stays put.
    set_mouse_position(TruncateToInt32(where.x), TruncateToInt32(where.y));
}

filter_result KeyCommandMap::KeyEvent(const BMessage* keyMsg, BList* outList,
                                      const BMessenger& executor) {
    filter_result result = B_DISPATCH_MESSAGE;
    int32 key;
    int32 modifiers;
    // While a chain is begun, every key matters to it.
    const bool chains = pendingChain != nullptr || !chainKeysDown.empty();
    if (keyMsg->FindInt32("key", &key) != B_OK || (!MayBeBound(key) && !chains) ||
        keyMsg->FindInt32("modifiers", &modifiers) != B_OK)
        return result;
    // Bindings whose condition fails are still told of when asked.
    if (!chains && !MayMatch(key, uint32(modifiers)) && filter_explanations() == 0)
        return result;
    if (!lock.Lock())
        return result;
    if (hotkeys != nullptr) {
        const int32 before = outList->CountItems();
        if (!ChainEvent(keyMsg, key, uint32(modifiers), outList, executor, &result)) {
            const int32 delivered = outList->CountItems();
            result = RunRecords(keyMsg, key, uint32(modifiers), outList, executor);
            // Held-back events went out before it: this one must follow
            // them itself.
            if (delivered > before && result == B_DISPATCH_MESSAGE &&
                outList->CountItems() == delivered) {
                outList->AddItem(new BMessage(*keyMsg));
                result = B_SKIP_MESSAGE;
            }
        }
    }
    lock.Unlock();
    return result;
}

filter_result KeyCommandMap::RunRecords(const BMessage* keyMsg, int32 key, uint32 modifiers,
                                        BList* outList, const BMessenger& executor) {
    filter_result result = B_DISPATCH_MESSAGE;
    const uint32 explanations = filter_explanations();
    if (explanations != 0)
        ExplainBindings(keyMsg, key, modifiers, explanations);
    hotkeys->ForEachMatch(key, modifiers, [&](hks* hotkey) {
        result =
            RunActuator(hotkey->GetActuator(), keyMsg, hotkey->GetActuatorMsg(), outList, executor);
        KeyHolder* holder = dynamic_cast<KeyHolder*>(hotkey->GetActuator());
        int64 when = 0;
        keyMsg->FindInt64("when", &when);
        if (holder != nullptr && holder->HoldsKey()) {
            HoldKey(key, hotkey, holder, when);
        } else if (holder != nullptr) {
            // A release that a broken chain gives back comes this way.
            for (size_t i = 0; i < heldKeys.size(); i++) {
                if (heldKeys[i].holder == holder) {
                    LetGoOfHeldKey(i);
                    break;
                }
            }
        }
    });
    return result;
}

bool KeyCommandMap::ChainEvent(const BMessage* keyMsg, int32 key, uint32 modifiers, BList* outList,
                               const BMessenger& executor, filter_result* result) {
    // Most tables bind no chain: then a key is nothing to chains.
    if (pendingChain == nullptr && chainKeysDown.empty() && hotkeys->Chains().empty())
        return false;
    const bool down = keyMsg->what == B_KEY_DOWN || keyMsg->what == B_UNMAPPED_KEY_DOWN;
    const bool press = down && !keyMsg->HasData("be:key_repeat", B_INT32_TYPE);
    int64 when = 0;
    keyMsg->FindInt64("when", &when);
    *result = B_SKIP_MESSAGE;
    auto done = std::find(chainKeysDown.begin(), chainKeysDown.end(), key);
    if (done != chainKeysDown.end()) {
        if (!down)
            chainKeysDown.erase(done);
        return true;
    }
    if (pendingChain == nullptr) {
        if (!press)
            return false;
        std::vector<KeyChain*> begun;
        for (const std::unique_ptr<KeyChain>& chain : hotkeys->Chains()) {
            if (chain->Matches(0, key, modifiers))
                begun.push_back(chain.get());
        }
        if (begun.empty())
            return false;
        pendingChain = std::make_unique<PendingChain>();
        pendingChain->candidates = std::move(begun);
        pendingChain->step = 1;
        pendingChain->heldBack.push_back(*keyMsg);
        pendingChain->keysDown.push_back(key);
        pendingChain->deadline = when + kChainTimeout;
        ArmHoldTimer(when);
        return true;
    }
    PendingChain& chain = *pendingChain;
    if (when >= chain.deadline || chain.candidates.empty()) {
        BreakChain(outList, executor);
        return false;
    }
    // Modifier keys change what the next key is pressed with; they pass.
    if (keyEvents->ModifierBitsOf(key) != 0 || keyEvents->LockBitOf(key) != 0)
        return false;
    auto held = std::find(chain.keysDown.begin(), chain.keysDown.end(), key);
    if (held != chain.keysDown.end() && !press) {
        chain.heldBack.push_back(*keyMsg);
        if (!down)
            chain.keysDown.erase(held);
        return true;
    }
    // The release of a key pressed before the chain began.
    if (!press)
        return false;
    std::vector<KeyChain*> next;
    for (KeyChain* candidate : chain.candidates) {
        if (!candidate->Matches(chain.step, key, modifiers))
            continue;
        if (candidate->CountSteps() == chain.step + 1) {
            if ((filter_explanations() & B_EXPLAIN_HANDLED) != 0)
                explain_filter_rule(candidate->Line().c_str(), false, true);
            // The last key goes with the chain, so nothing would release a
            // key that its command held: without "key", such a command taps.
            CommandActuator* command = candidate->GetActuator();
            BMessage tap;
            const BMessage* event = keyMsg;
            if (dynamic_cast<KeyHolder*>(command) != nullptr) {
                tap = *keyMsg;
                tap.RemoveName("key");
                event = &tap;
            }
            RunActuator(command, event, candidate->GetActuatorMsg(), outList, executor);
            chainKeysDown = std::move(chain.keysDown);
            chainKeysDown.push_back(key);
            pendingChain.reset();
            ArmHoldTimer(when);
            return true;
        }
        next.push_back(candidate);
    }
    if (next.empty()) {
        BreakChain(outList, executor);
        return false;
    }
    chain.candidates = std::move(next);
    chain.step++;
    chain.heldBack.push_back(*keyMsg);
    chain.keysDown.push_back(key);
    chain.deadline = when + kChainTimeout;
    ArmHoldTimer(when);
    return true;
}

void KeyCommandMap::BreakChain(BList* outList, const BMessenger& executor) {
    const std::vector<BMessage> heldBack = std::move(pendingChain->heldBack);
    pendingChain.reset();
    for (const BMessage& event : heldBack) {
        int32 key = 0;
        int32 modifiers = 0;
        event.FindInt32("key", &key);
        event.FindInt32("modifiers", &modifiers);
        const int32 before = outList->CountItems();
        if (RunRecords(&event, key, uint32(modifiers), outList, executor) == B_DISPATCH_MESSAGE &&
            outList->CountItems() == before)
            outList->AddItem(new BMessage(event));
    }
}

void KeyCommandMap::ExplainBindings(const BMessage* keyMsg, int32 key, uint32 modifiers,
                                    uint32 explanations) const {
    const bool press = (keyMsg->what == B_KEY_DOWN || keyMsg->what == B_UNMAPPED_KEY_DOWN) &&
                       !keyMsg->HasData("be:key_repeat", B_INT32_TYPE);
    for (const hks* hotkey : hotkeys->RecordsOf(key)) {
        const bool holds = hotkey->DoModifiersMatch(modifiers);
        if (press && (explanations & B_EXPLAIN_CONSIDERED) != 0)
            explain_filter_rule(hotkey->Line().c_str(), true, holds);
        if (holds && (explanations & B_EXPLAIN_HANDLED) != 0)
            explain_filter_rule(hotkey->Line().c_str(), false, true);
    }
}

void KeyCommandMap::HoldKey(int32 key, hks* record, KeyHolder* holder, int64 now) {
    for (const HeldKey& held : heldKeys) {
        if (held.holder == holder)
            return;
    }
    heldKeys.push_back(HeldKey{key, record, holder, false});
    ArmHoldTimer(now);
    removedModifiers |= keyEvents->ModifierBitsOf(key);
    lockToggles ^= keyEvents->LockBitOf(key);
    dropModifiersChanged = keyEvents->ModifierBitsOf(key) != 0 || keyEvents->LockBitOf(key) != 0;
}

void KeyCommandMap::LetGoOfHeldKey(size_t index) {
    const HeldKey held = heldKeys[index];
    heldKeys.erase(heldKeys.begin() + ptrdiff_t(index));
    bool stillHeld = false;
    for (const HeldKey& other : heldKeys)
        stillHeld = stillHeld || other.key == held.key;
    if (!stillHeld) {
        removedModifiers &= ~keyEvents->ModifierBitsOf(held.key);
        dropModifiersChanged = keyEvents->ModifierBitsOf(held.key) != 0;
    }
    if (held.owned)
        delete held.record;
}

void KeyCommandMap::ArmHoldTimer(int64 now) {
    int64 due = pendingChain != nullptr ? pendingChain->deadline : -1;
    for (const HeldKey& held : heldKeys) {
        const int64 deadline = held.holder->Deadline();
        if (deadline >= 0 && (due < 0 || deadline < due))
            due = deadline;
    }
    if (due == holdTimerDue)
        return;
    holdTimerDue = due;
    holdTimer.reset();
    if (due >= 0) {
        BMessage time(KEY_HOLD_TIME);
        holdTimer = std::make_unique<BMessageRunner>(BMessenger(this), &time,
                                                     std::max<int64>(due - now, 1), 1);
    }
}

void KeyCommandMap::ApplyHeldModifiers(BMessage* event) const {
    int32 modifiers = 0;
    if (event->FindInt32("modifiers", &modifiers) != B_OK)
        return;
    uint32 added = 0;
    for (const HeldKey& held : heldKeys)
        added |= held.holder->HeldModifiers();
    const auto apply = [&](uint32 word) {
        return ((word & ~removedModifiers) ^ lockToggles) | added;
    };
    const uint32 changed = apply(uint32(modifiers));
    if (changed == uint32(modifiers))
        return;
    switch (event->what) {
    case B_KEY_DOWN:
    case B_KEY_UP:
    case B_UNMAPPED_KEY_DOWN:
    case B_UNMAPPED_KEY_UP:
        keyEvents->SetModifiers(event, changed);
        break;
    default:
        event->ReplaceInt32("modifiers", int32(changed));
        break;
    }
    int32 old = 0;
    if (event->FindInt32("be:old_modifiers", &old) == B_OK)
        event->ReplaceInt32("be:old_modifiers", int32(apply(uint32(old))));
}

int32 KeyCommandMap::HeldKeysChange(BMessage* event, BList* outList, const BMessenger& executor,
                                    bool* taken) {
    const int32 before = outList->CountItems();
    if (!lock.Lock())
        return 0;
    int64 now = 0;
    event->FindInt64("when", &now);
    if (event->what == KEY_HOLD_TIME) {
        // The timer's runner has sent its one message: a new one is due.
        holdTimerDue = -1;
        for (const HeldKey& held : heldKeys) {
            const int64 deadline = held.holder->Deadline();
            if (deadline >= 0 && now >= deadline)
                held.holder->TimePassed(now, event, outList);
        }
        if (pendingChain != nullptr && now >= pendingChain->deadline && hotkeys != nullptr)
            BreakChain(outList, executor);
        ArmHoldTimer(now);
        lock.Unlock();
        return 0;
    }
    if (event->what == B_MODIFIERS_CHANGED && dropModifiersChanged) {
        dropModifiersChanged = false;
        *taken = true;
        lock.Unlock();
        return 0;
    }
    dropModifiersChanged = false;
    int32 key = -1;
    const bool keyEvent = event->what == B_KEY_DOWN || event->what == B_KEY_UP ||
                          event->what == B_UNMAPPED_KEY_DOWN || event->what == B_UNMAPPED_KEY_UP;
    if (keyEvent && event->FindInt32("key", &key) == B_OK) {
        const bool down = event->what == B_KEY_DOWN || event->what == B_UNMAPPED_KEY_DOWN;
        const bool ofHeldKey = std::any_of(heldKeys.begin(), heldKeys.end(),
                                           [key](const HeldKey& held) { return held.key == key; });
        // The holder releases with the word as everyone else sees it.
        if (ofHeldKey)
            ApplyHeldModifiers(event);
        for (size_t i = 0; i < heldKeys.size();) {
            HeldKey held = heldKeys[i];
            if (held.key != key) {
                i++;
                continue;
            }
            *taken = true;
            if ((filter_explanations() & B_EXPLAIN_HANDLED) != 0)
                explain_filter_rule(held.record->Line().c_str(), false, true);
            RunActuator(held.record->GetActuator(), event, held.record->GetActuatorMsg(), outList,
                        executor);
            if (held.holder->HoldsKey()) {
                i++;
                continue;
            }
            LetGoOfHeldKey(i);
        }
        if (!*taken && down && !event->HasData("be:key_repeat", B_INT32_TYPE)) {
            for (const HeldKey& held : heldKeys)
                held.holder->OtherKeyPressed(event, outList);
        }
    }
    if (!*taken)
        ApplyHeldModifiers(event);
    ArmHoldTimer(now);
    lock.Unlock();
    return *taken ? 0 : outList->CountItems() - before;
}

void KeyCommandMap::MouseMoved(const BMessage* mouseMsg) {
    mouseLock.Lock();
    lastMouseMsg = *mouseMsg;
    mouseLock.Unlock();
}

void KeyCommandMap::RunQueuedCommands(const BMessage* event, BList* outList,
                                      const BMessenger& executor) {
    std::deque<std::unique_ptr<BMessage>> queued;
    if (!lock.Lock())
        return;
    while (!injected.empty() && queued.size() < kDrainCommands) {
        queued.push_back(std::move(injected.front()));
        injected.pop_front();
    }
    lock.Unlock();

    const int32 appendedBefore = outList->CountItems();
    while (!queued.empty() && outList->CountItems() - appendedBefore < kDrainEvents) {
        std::unique_ptr<BMessage> archive = std::move(queued.front());
        queued.pop_front();
        BArchivable* object = instantiate_object(archive.get());
        if (CommandActuator* actuator = dynamic_cast<CommandActuator*>(object)) {
            BMessage keyDown(*event);
            keyDown.what = B_KEY_DOWN;
            std::string flattened(size_t(archive->FlattenedSize()), '\0');
            archive->Flatten(flattened.data(), ssize_t(flattened.size()));
            RunActuator(actuator, &keyDown, flattened, outList, executor);
        }
        delete object;
    }

    if (!lock.Lock())
        return;
    // What the budget left goes back ahead of what came meanwhile.
    while (!queued.empty()) {
        injected.push_front(std::move(queued.back()));
        queued.pop_back();
    }
    const bool left = !injected.empty();
    commandsQueued = left;
    lock.Unlock();
    if (left)
        RequestPointerEvent();
}

filter_result KeyCommandMap::RunActuator(CommandActuator* actuator, const BMessage* keyMsg,
                                         std::string_view archive, BList* outList,
                                         const BMessenger& executor) {
    void* asyncData = nullptr;
    mouseLock.Lock();
    filter_result result = actuator->KeyEvent(keyMsg, outList, &asyncData, &lastMouseMsg);
    mouseLock.Unlock();
    if (asyncData != nullptr) {
        BMessage request(*keyMsg);
        // A held key's command runs its tap on the key's release; the
        // executor takes presses only, and a tap is one.
        if (dynamic_cast<KeyHolder*>(actuator) != nullptr)
            request.what = B_KEY_DOWN;
        // The executor runs the first "act" with the first "adata": any that
        // the event already carried (a raw event, an earlier filter) would
        // choose the command that receives this actuator's data.
        request.RemoveName("act");
        request.RemoveName("adata");
        request.AddData("act", B_MESSAGE_TYPE, archive.data(), ssize_t(archive.size()), false);
        request.AddPointer("adata", asyncData);
        // A dropped request loses its data: only the actuator's own
        // KeyEventAsync knows how to release it, and that must not run on
        // this thread.
        executor.SendMessage(&request, nullptr, kExecutorSendTimeout);
    }
    return result;
}
