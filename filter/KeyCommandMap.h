// The hotkey map: a looper that keeps the hotkey table built from the
// settings file, matches key events against it on the input server's thread,
// queues commands that other programs submit through the command port, and
// keeps the port's mailbox filled.
#pragma once

#include <InputServerFilter.h>
#include <List.h>
#include <Locker.h>
#include <Looper.h>
#include <Message.h>
#include <Node.h>
#include <OS.h>
#include <SupportDefs.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class BDataIO;
class BMessageRunner;
class BMessenger;
class BitFieldTester;
class HotkeyTable;
class CommandActuator;
class KeyChain;
class KeyEventMaker;
class KeyHolder;

enum {
    // Posted by the map to itself: load the settings file.
    SETTINGS_CHANGED = 'JfUp',
    // From a client: "act" holds the archive of a command to run at once.
    EXECUTE_ACTUATOR = 'Jexe',
    // From a client that took the mailbox out of the port: put one back.
    REPLENISH_PORT = 'Jexf',
    // A held key's time is up: from the map's timer to the map, and from the
    // map to the input server, which passes it through the filter, where the
    // map's holders learn of it and the event ends.
    KEY_HOLD_TIME = 'Jhld',
};

// The name under which clients find the command port.
#define VELNOR_CATCHER_PORT_NAME "VelnorCatcherPort"

// The settings file that the add-on's map is made with.
#define VELNOR_SETTINGS_PATH "/boot/home/config/settings/velnor_settings"

// One hotkey: a key code, the condition on the modifier word and the command,
// with a copy of the command's archive for the executor's fresh instance.
// A table holds a record for every hotkey, twice during a reload, so the
// copy is kept flattened, in the record's own allocation right after it: it
// is only ever put into the executor's requests as it stands. Made with
// new (actuatorMsg) hks(key, tester, actuator, actuatorMsg).
class hks {
public:
    // Takes ownership of the tester and the actuator, and copies the archive.
    hks(int32 key, BitFieldTester* tester, CommandActuator* actuator, const BMessage& actuatorMsg);
    ~hks();

    static void* operator new(size_t size, const BMessage& actuatorMsg);
    static void operator delete(void* record);
    // Only for a constructor that throws.
    static void operator delete(void* record, const BMessage& actuatorMsg);

    int32 GetKey() const { return key; }
    CommandActuator* GetActuator() { return actuator; }
    // The archive, flattened.
    std::string_view GetActuatorMsg() const {
        return std::string_view(reinterpret_cast<const char*>(this + 1), actuatorMsgSize);
    }
    bool DoModifiersMatch(uint32 modifiers) const;
    const BitFieldTester& Tester() const { return *tester; }
    // The binding as `velnor-settings list` writes it. Slow: for telling
    // people which binding did what.
    std::string Line() const;

    hks(const hks&) = delete;
    hks& operator=(const hks&) = delete;

private:
    int32 key;
    uint32 actuatorMsgSize;
    BitFieldTester* tester;
    CommandActuator* actuator;
};

class KeyCommandMap : public BLooper {
public:
    // Watches the settings path, posts itself its first load (which runs once
    // the looper runs), creates the command port, writes its first mailbox
    // and starts watching for a mailbox that a client took and never had
    // put back. End it with Lock and Quit.
    explicit KeyCommandMap(const char* settingsPath);
    ~KeyCommandMap() override;

    // On the map's thread: settings reloads, queued commands, the mailbox.
    void MessageReceived(BMessage* message) override;

    // On the input server's thread. Runs every hotkey of the event's key whose
    // condition holds, in table order, and answers the last one's verdict
    // (B_DISPATCH_MESSAGE when none matches). Asynchronous work goes to the
    // executor; when its queue stays full the request is dropped.
    filter_result KeyEvent(const BMessage* keyMsg, BList* outList, const BMessenger& executor);
    // On the input server's thread, for every event before anything else:
    // keys that commands such as *Key hold change what follows them. The
    // repeats and the release of a held key go to the command that holds it
    // (*taken is then set: the event itself goes nowhere); another key's
    // press tells the holders first; and every other event gets the
    // modifiers that the held keys stand for, in place, the bound keys' own
    // modifier and lock bits left out. Answers how many events it appended
    // to go before the event.
    int32 HeldKeysEvent(BMessage* event, BList* outList, const BMessenger& executor, bool* taken) {
        // The map's own event ends here, whatever it finds.
        *taken = event->what == KEY_HOLD_TIME;
        // Most of the time no key is held: nothing to look at, and inline,
        // since every event asks.
        if (heldKeys.empty() && lockToggles == 0 && !dropModifiersChanged && !*taken)
            return 0;
        return HeldKeysChange(event, outList, executor, taken);
    }
    // On the input server's thread: remembers a copy of the pointer event.
    void MouseMoved(const BMessage* mouseMsg);
    // On the input server's thread, after every event: runs the commands
    // queued since the previous event with a key-down copy of this event,
    // oldest first, up to a budget of commands and of events appended; the
    // rest stay queued, and a pointer request in place makes the next event
    // that runs them, so that the devices are read between the parts.
    void DrainInjectedEvents(const BMessage* event, BList* outList, const BMessenger& executor) {
        if (commandsQueued)
            RunQueuedCommands(event, outList, executor);
    }

    // From any thread, before Lock and Quit: a reload in progress stops at
    // its next entry and keeps the old table, and later ones do nothing, so
    // that quitting does not wait for a large settings file.
    void CancelReloads();

    // Deletes every record of the table and the list itself; NULL is ignored.
    static void DeleteHKSList(BList* list);
    // Unflattens the settings from source and builds a table of hks from
    // every "spec" entry whose tester and actuator archives instantiate;
    // the others are skipped. Each entry is built as it is read and then
    // let go, so the settings are never held whole beside the tables. Null
    // when source does not unflatten, or when *cancelled is set before the
    // last entry. The caller owns the table (DeleteHKSList). Any thread.
    // Entries of chains of keys go to *chains when it is given, and are
    // skipped otherwise.
    static BList* LoadHotkeyTable(BDataIO* source, const std::atomic<bool>* cancelled = nullptr,
                                  std::vector<std::unique_ptr<KeyChain>>* chains = nullptr);

    // Writes one mailbox (a messenger to this map as "target") into the port,
    // giving up after a quarter second while the port stays full.
    void PutMessageToPort();

    KeyCommandMap(const KeyCommandMap&) = delete;
    KeyCommandMap& operator=(const KeyCommandMap&) = delete;

private:
    // Watches what the settings path leads to: the file (through a symbolic
    // link, its target), the folder holding the path's entry and, for a
    // link, the folder holding its target, so that a file created later, a
    // file renamed over the old one and a link changed are all noticed.
    // While the path's folder is missing, the nearest folder above it that
    // is there is watched instead, for the next folder down. Watches that no
    // longer lead anywhere end.
    void WatchSettingsPath();
    void WatchFolderOf(const char* path, bool traverse, std::vector<node_ref>* nodes);
    // False for a folder's notice about an entry that is not on the path.
    bool ConcernsSettings(const BMessage* notice) const;
    void ReloadSettings();
    // False when no table in force holds a hotkey of key.
    bool MayBeBound(int32 key) const;
    // False when no table in force holds a hotkey of key whose condition
    // may hold for the modifier word.
    bool MayMatch(int32 key, uint32 modifiers) const;
    // On its own thread: a port that stays empty for a second with no
    // REPLENISH_PORT arriving lost its mailbox to a client that died
    // between its read and its requests, since a live client's exchange
    // takes microseconds. The map is then sent REPLENISH_PORT itself.
    void WatchMailbox();
    void QueueCommand(const BMessage* request);
    // Asks the input server for a pointer event where the pointer is.
    void RequestPointerEvent();
    // Runs one actuator's synchronous phase with lastMouseMsg guarded, and
    // sends the executor a copy of keyMsg with "act" (the flattened archive)
    // and "adata", in place of any it carried, when the actuator asks for its
    // asynchronous phase.
    filter_result RunActuator(CommandActuator* actuator, const BMessage* keyMsg,
                              std::string_view archive, BList* outList, const BMessenger& executor);
    // HeldKeysEvent and DrainInjectedEvents once they find something to do.
    int32 HeldKeysChange(BMessage* event, BList* outList, const BMessenger& executor, bool* taken);
    void RunQueuedCommands(const BMessage* event, BList* outList, const BMessenger& executor);
    // Under `lock`, on the input server's thread: a record's command took
    // its key's press and holds the key.
    void HoldKey(int32 key, hks* record, KeyHolder* holder, int64 now);
    // Under `lock`: heldKeys[index]'s command no longer holds its key.
    void LetGoOfHeldKey(size_t index);
    // Under `lock`: the timer runs for the earliest time a holder waits for,
    // as seen from now on the events' clock; without one it stops.
    void ArmHoldTimer(int64 now);
    // Runs every record of keyMsg's key whose condition holds, in table
    // order, and answers the last one's verdict. Under `lock`.
    filter_result RunRecords(const BMessage* keyMsg, int32 key, uint32 modifiers, BList* outList,
                             const BMessenger& executor);
    // Under `lock`: a key event meets the chains of keys. A press that
    // starts or continues a chain is held back, one that completes it runs
    // its command, and the chain's keys go nowhere; any other key's press,
    // or the time running out, breaks it, and what was held back goes its
    // usual way first. Answers the event's verdict when the chains took it.
    bool ChainEvent(const BMessage* keyMsg, int32 key, uint32 modifiers, BList* outList,
                    const BMessenger& executor, filter_result* result);
    // Under `lock`: the events a broken chain held back, in order, each as
    // though it came now.
    void BreakChain(BList* outList, const BMessenger& executor);
    // Tells of the bindings of keyMsg's key, as the input server asks
    // (filter_explanations): those that handle it, and for a press those
    // weighed, with whether their condition held.
    void ExplainBindings(const BMessage* keyMsg, int32 key, uint32 modifiers,
                         uint32 explanations) const;
    // Under `lock`: gives the modifier word of a passing event the bits of
    // the keys held, without those of the bound keys themselves.
    void ApplyHeldModifiers(BMessage* event) const;

    // A key whose press a command took (*Key, *TapHold): its later events go
    // to that command. A reload that replaces the record's table leaves the
    // record to the map, which deletes it once the key is released.
    struct HeldKey {
        int32 key;
        hks* record;
        KeyHolder* holder;
        bool owned;
    };

    port_id port;
    char* settingsPath;
    // On the map's thread (and in the constructor): every node watched, and
    // for each folder watched the name on the path in it.
    std::vector<node_ref> watchedNodes;
    std::vector<std::pair<node_ref, std::string>> watchedEntries;
    BLocker lock;
    std::deque<std::unique_ptr<BMessage>> injected;
    HotkeyTable* hotkeys;
    // The input server's thread changes these under `lock`; the map's reads
    // heldKeys under `lock` when it swaps tables. removedModifiers: the
    // modifier bits of held bound keys, which nobody else may see;
    // lockToggles: the lock bits whose toggle a bound lock key made;
    // dropModifiersChanged: the next modifiers-changed event is that of a
    // bound key's own press or release.
    std::vector<HeldKey> heldKeys;
    uint32 removedModifiers = 0;
    uint32 lockToggles = 0;
    bool dropModifiersChanged = false;
    std::unique_ptr<KeyEventMaker> keyEvents;
    std::unique_ptr<BMessageRunner> holdTimer;
    int64 holdTimerDue = -1;
    // A chain of keys begun: the chains it may still be (the table's; the
    // map's thread empties the list when it swaps tables, which breaks the
    // chain at the next event), the next step, the events held back, the
    // chain's keys still down and when it breaks. On the input server's
    // thread, under `lock`.
    struct PendingChain {
        std::vector<KeyChain*> candidates;
        size_t step = 0;
        std::vector<BMessage> heldBack;
        std::vector<int32> keysDown;
        int64 deadline = 0;
    };
    std::unique_ptr<PendingChain> pendingChain;
    // The keys of a completed chain still down: their repeats and releases
    // go nowhere either.
    std::vector<int32> chainKeysDown;
    // Most key events are of keys that no hotkey names, and the drain after
    // most events finds nothing queued: both are answered from these,
    // without `lock`. Bit k of the key codes 0 to 255 (every key of a key
    // map) is set while a table in force may hold a hotkey of key k; the
    // map's thread widens the bits to both tables before a swap and narrows
    // them to the new one after it. commandsQueued is set under `lock` with
    // each command queued and cleared by the drain that takes the last.
    std::array<std::atomic<uint64>, 4> boundKeys{};
    // In the same way, keyScreens[k] holds bits that every record of key k
    // in a table in force requires (the low word) or forbids (the high
    // word), so that a word that fails them asks nothing under `lock`. No
    // bits, the start, let every word through.
    std::array<std::atomic<uint64>, 256> keyScreens{};
    std::atomic<bool> commandsQueued{false};
    BMessage lastMouseMsg;
    // Set from any thread by CancelReloads; read by the map's thread.
    std::atomic<bool> reloadsCancelled{false};
    // Counts the REPLENISH_PORT requests handled, so that the watch knows
    // whether one arrived while the port was empty.
    std::atomic<uint32> replenishCount{0};
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool watchStop = false;
    std::thread mailboxWatch;
    // Guards lastMouseMsg alone. The input server's thread replaces it
    // (MouseMoved, and move actuators during KeyEvent and the drain, partly
    // outside `lock`) while the map's thread reads its "where" after queuing
    // a command; `lock` cannot serve, since the drain runs actuators without
    // it. Taken last: looper lock, then `lock`, then this.
    BLocker mouseLock;
};
