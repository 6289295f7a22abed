#include "MapFixture.h"

#include <BitFieldTesters.h>
#include <InterfaceDefs.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Names = std::vector<std::string>;

constexpr int32 kTab = 0x26;
constexpr int32 kQ = 0x27;
constexpr int32 kW = 0x28;

BMessage Always() {
    return ArchiveOf(ConstantFieldTester(true));
}

BMessage Command(const char* name, filter_result answer = B_SKIP_MESSAGE, bool async = false) {
    return RecordingCommandActuator::Make(name, answer, async);
}

BMessage Execute(const BMessage& archive) {
    BMessage request(EXECUTE_ACTUATOR);
    request.AddMessage("act", &archive);
    return request;
}

// The pointer moves the map asked for since the last call, as (x, y).
std::vector<std::pair<int32, int32>> TakePointerRequests() {
    std::vector<std::pair<int32, int32>> requests;
    for (const BMessage& notice : BPrivate::TakeRecordedNotices()) {
        if (notice.what != B_NOTICE_POINTER_REQUEST)
            continue;
        int32 x = 0;
        int32 y = 0;
        notice.FindInt32("x", &x);
        notice.FindInt32("y", &y);
        requests.emplace_back(x, y);
    }
    return requests;
}

using KeyCommandMapSettingsTest = MapFixture;

TEST_F(KeyCommandMapSettingsTest, UnusableEntriesAreSkippedAndTheOthersLoadInFileOrder) {
    BMessage unknownClass;
    unknownClass.AddString("class", "NoSuchCommandActuator");
    BMessage settings = SettingsWith({
        HotkeyEntry(kTab, Always(), Command("first")),
        HotkeyEntry(kTab, BMessage(), Command("no tester")),
        HotkeyEntry(kTab, Always(), BMessage()),
        HotkeyEntry(kTab, Always(), Always()), // a tester where the command goes
        HotkeyEntry(kTab, Command("command as tester"), Command("wrong tester")),
        HotkeyEntry(kTab, Always(), unknownClass),
        HotkeyEntry(kTab, unknownClass, Command("unknown tester")),
        HotkeyEntry(kTab, Always(), Command("second")),
    });
    BMessage noKey;
    BMessage noKeyCommand = Command("no key");
    BMessage noKeyTester = Always();
    noKey.AddMessage("act", &noKeyCommand);
    noKey.AddMessage("modtester", &noKeyTester);
    settings.AddMessage("spec", &noKey);
    Start(&settings);

    EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
    EXPECT_EQ(SyncNames(), (Names{"first", "second"}));
}

TEST_F(KeyCommandMapSettingsTest, SettingsWithoutEntriesReplaceTheTableWithAnEmptyOne) {
    BMessage noSpec('VSet');
    noSpec.AddInt32("key", kTab);
    const BMessage cases[] = {BMessage(), noSpec};
    for (const BMessage& empty : cases) {
        BMessage settings = SettingsWith({HotkeyEntry(kTab, Always(), Command("bound"))});
        if (map == nullptr)
            Start(&settings);
        else
            Reload(settings);
        ASSERT_EQ(Press(kTab), B_SKIP_MESSAGE);
        Reload(empty);
        EXPECT_EQ(Press(kTab), B_DISPATCH_MESSAGE);
        EXPECT_EQ(SyncNames(), (Names{"bound"}));
    }
}

TEST_F(KeyCommandMapSettingsTest, RewritingTheFileInPlaceReplacesTheWholeTable) {
    BMessage before = SettingsWith({HotkeyEntry(kTab, Always(), Command("tab")),
                                    HotkeyEntry(kQ, Always(), Command("q before"))});
    Start(&before);
    Reload(SettingsWith({HotkeyEntry(kQ, Always(), Command("q after"))}));

    EXPECT_EQ(Press(kTab), B_DISPATCH_MESSAGE);
    EXPECT_EQ(Press(kQ), B_SKIP_MESSAGE);
    EXPECT_EQ(SyncNames(), (Names{"q after"}));
}

TEST_F(KeyCommandMapSettingsTest, TheWatchedFileReloadsOnItsOwn) {
    BMessage before = SettingsWith({HotkeyEntry(kTab, Always(), Command("tab"))});
    Start(&before);
    WriteSettingsInPlace(settingsPath, SettingsWith({HotkeyEntry(kQ, Always(), Command("q"))}));

    bool reloaded = false;
    for (bigtime_t deadline = system_time() + 10000000; !reloaded && system_time() < deadline;
         snooze(10000))
        reloaded = Press(kQ) == B_SKIP_MESSAGE;
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(Press(kTab), B_DISPATCH_MESSAGE);
}

TEST_F(KeyCommandMapSettingsTest, AFileThatCannotBeReadOrUnflattenedKeepsTheOldTable) {
    BMessage good = SettingsWith({HotkeyEntry(kTab, Always(), Command("kept"))});
    std::string flat(size_t(good.FlattenedSize()), '\0');
    ASSERT_EQ(good.Flatten(flat.data(), ssize_t(flat.size())), B_OK);

    // Entries are built as they are read: those before the cut are not kept.
    BMessage longer = SettingsWith({HotkeyEntry(kTab, Always(), Command("new")),
                                    HotkeyEntry(kTab, Always(), Command("new")),
                                    HotkeyEntry(kTab, Always(), Command("new"))});
    std::string longerFlat(size_t(longer.FlattenedSize()), '\0');
    ASSERT_EQ(longer.Flatten(longerFlat.data(), ssize_t(longerFlat.size())), B_OK);

    // One bit of the entries' type code flipped: the file still unflattens,
    // but holds no entry.
    std::string retyped = longerFlat;
    const size_t name = retyped.find(std::string("\x04spec", 5));
    ASSERT_NE(name, std::string::npos);
    retyped[name - 5] = char(retyped[name - 5] ^ 0x01);

    struct Case {
        const char* what;
        std::string bytes; // written in place, unless the file is removed
        bool remove;
    };
    const Case cases[] = {
        {"the entries' type code damaged", retyped, false},
        {"garbage", "this is no message at all", false},
        {"empty file", "", false},
        {"truncated message", flat.substr(0, flat.size() / 2), false},
        {"cut inside its last entry", longerFlat.substr(0, longerFlat.size() - 4), false},
        {"missing file", "", true},
    };
    Start(&good);
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.what);
        if (bad.remove)
            ASSERT_EQ(std::remove(settingsPath.c_str()), 0);
        else
            WriteBytesInPlace(settingsPath, bad.bytes);
        NotifyChanged();
        EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
        EXPECT_EQ(SyncNames(), (Names{"kept"}));
    }
}

TEST_F(KeyCommandMapSettingsTest, AFifoRenamedOverTheFileNeitherBlocksTheMapNorReplacesTheTable) {
    BMessage good = SettingsWith({HotkeyEntry(kTab, Always(), Command("kept"))});
    Start(&good);
    const std::string fifo = folder.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open and silent, as a writer that never writes.
    struct Writer {
        int fd;
        ~Writer() { close(fd); }
    } writer{open(fifo.c_str(), O_RDWR | O_CLOEXEC)};
    ASSERT_GE(writer.fd, 0);
    ASSERT_EQ(rename(fifo.c_str(), settingsPath.c_str()), 0);
    NotifyChanged();
    Submit(Execute(Command("queued")));
    SyncWithMap();
    BMessage moved(B_MOUSE_MOVED);
    BList outList;
    map->DrainInjectedEvents(&moved, &outList, executorMessenger);
    EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
    EXPECT_EQ(SyncNames(), (Names{"queued", "kept"}));
}

TEST_F(KeyCommandMapSettingsTest, CancellingEndsAReloadAtItsNextEntryAndLaterOnesDoNothing) {
    BMessage good = SettingsWith({HotkeyEntry(kTab, Always(), Command("kept"))});
    Start(&good);
    BMessage large;
    const BMessage entry = HotkeyEntry(kQ, CountingFieldTester::Make(true), Command("q"));
    for (int32 i = 0; i < 100; i++)
        large.AddMessage("spec", &entry);
    int32 built = 0;
    CountingFieldTester::SetBuildHook([&] {
        if (++built == 1)
            map->CancelReloads();
    });
    Reload(large);
    Reload(SettingsWith({HotkeyEntry(kQ, Always(), Command("q"))}));
    CountingFieldTester::SetBuildHook({});
    EXPECT_EQ(built, 1);
    EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
    EXPECT_EQ(Press(kQ), B_DISPATCH_MESSAGE);
    EXPECT_EQ(SyncNames(), (Names{"kept"}));
}

using KeyCommandMapMatchingTest = MapFixture;

TEST_F(KeyCommandMapMatchingTest, EveryMatchingEntryRunsInOrderAndTheLastAnswerCounts) {
    struct Case {
        filter_result first;
        filter_result second;
    };
    const Case cases[] = {
        {B_SKIP_MESSAGE, B_DISPATCH_MESSAGE},
        {B_DISPATCH_MESSAGE, B_SKIP_MESSAGE},
    };
    for (const Case& row : cases) {
        BMessage settings = SettingsWith({HotkeyEntry(kTab, Always(), Command("one", row.first)),
                                          HotkeyEntry(kQ, Always(), Command("other key")),
                                          HotkeyEntry(kTab, Always(), Command("two", row.second))});
        if (map == nullptr)
            Start(&settings);
        else
            Reload(settings);
        EXPECT_EQ(Press(kTab), row.second);
        EXPECT_EQ(Press(kTab, 0, B_KEY_UP), row.second);
        EXPECT_EQ(SyncNames(), (Names{"one", "two", "one", "two"}));
    }
}

// Enough entries that sorting them by key is no longer done by insertion:
// each key's entries still run in file order.
TEST_F(KeyCommandMapMatchingTest, ALargeTableRunsEachKeysEntriesInFileOrder) {
    const int32 keys[] = {kW, kTab, -1, kQ};
    BMessage settings;
    Names tabNames;
    for (int32 i = 0; i < 60; i++) {
        int32 key = keys[i % 4];
        std::string name = std::to_string(i);
        if (key == kTab)
            tabNames.push_back(name);
        BMessage entry = HotkeyEntry(key, Always(), Command(name.c_str()));
        settings.AddMessage("spec", &entry);
    }
    Start(&settings);

    EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
    EXPECT_EQ(SyncNames(), tabNames);
}

TEST_F(KeyCommandMapMatchingTest, OnlyEntriesWhoseConditionHoldsRun) {
    BMessage settings = SettingsWith({HotkeyEntry(
        kTab, ArchiveOf(HasBitsFieldTester(B_SHIFT_KEY, B_CONTROL_KEY)), Command("shift tab"))});
    Start(&settings);

    EXPECT_EQ(Press(kTab, 0), B_DISPATCH_MESSAGE);
    EXPECT_EQ(Press(kTab, B_SHIFT_KEY | B_CONTROL_KEY), B_DISPATCH_MESSAGE);
    EXPECT_TRUE(SyncNames().empty());
    EXPECT_EQ(Press(kTab, B_SHIFT_KEY | B_LEFT_SHIFT_KEY), B_SKIP_MESSAGE);
    EXPECT_EQ(SyncNames(), (Names{"shift tab"}));
}

// Conditions of bits turn words away before any tester is asked, one by
// one and for a whole key; what runs, and in what order, stays the same.
TEST_F(KeyCommandMapMatchingTest, ConditionsOfBitsDecideWithoutAskingTheOtherTesters) {
    auto allOf = [](const BMessage& bits, const BMessage& other) {
        BMessage all = ArchiveOf(MinMatchFieldTester(2, true));
        all.AddMessage("mSlave", &bits);
        all.AddMessage("mSlave", &other);
        return all;
    };
    const BMessage shift = ArchiveOf(HasBitsFieldTester(B_SHIFT_KEY, 0));
    const BMessage control = ArchiveOf(HasBitsFieldTester(B_CONTROL_KEY, 0));
    BMessage settings = SettingsWith(
        {HotkeyEntry(kTab, control, Command("control")),
         HotkeyEntry(kTab, allOf(shift, CountingFieldTester::Make(true)), Command("shift asked")),
         HotkeyEntry(kTab, ArchiveOf(HasBitsFieldTester(0, B_COMMAND_KEY)), Command("no command")),
         HotkeyEntry(kQ, allOf(control, CountingFieldTester::Make(true)), Command("q asked")),
         HotkeyEntry(kQ, ArchiveOf(HasBitsFieldTester(B_CONTROL_KEY | B_SHIFT_KEY, 0)),
                     Command("q both"))});
    Start(&settings);

    struct Case {
        int32 key;
        uint32 modifiers;
        Names ran;
        int32 asked;
    };
    const Case cases[] = {
        {kTab, 0, {"no command"}, 0},
        {kTab, B_CONTROL_KEY, {"control", "no command"}, 0},
        {kTab, B_SHIFT_KEY, {"shift asked", "no command"}, 1},
        {kTab, B_SHIFT_KEY | B_CONTROL_KEY | B_COMMAND_KEY, {"control", "shift asked"}, 1},
        {kQ, B_SHIFT_KEY | B_COMMAND_KEY, {}, 0},
        {kQ, B_CONTROL_KEY, {"q asked"}, 1},
        {kQ, B_CONTROL_KEY | B_SHIFT_KEY, {"q asked", "q both"}, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::to_string(row.key) + " with " + std::to_string(row.modifiers));
        EXPECT_EQ(Press(row.key, row.modifiers),
                  row.ran.empty() ? B_DISPATCH_MESSAGE : B_SKIP_MESSAGE);
        EXPECT_EQ(SyncNames(), row.ran);
        EXPECT_EQ(CountingFieldTester::TakeAskedCount(), row.asked);
    }
}

// A key's bits are known apart from its table: each reload's own hold.
TEST_F(KeyCommandMapMatchingTest, AReloadedKeyMatchesByItsNewConditionsOnly) {
    const uint32 words[] = {B_CONTROL_KEY, B_SHIFT_KEY, B_CONTROL_KEY | B_SHIFT_KEY};
    const auto on = [](uint32 required, uint32 forbidden, const char* name) {
        return SettingsWith(
            {HotkeyEntry(kTab, ArchiveOf(HasBitsFieldTester(required, forbidden)), Command(name))});
    };
    BMessage settings = on(B_CONTROL_KEY, 0, "control");
    Start(&settings);
    const std::pair<BMessage, Names> reloads[] = {
        {on(B_SHIFT_KEY, 0, "shift"), {"shift", "shift"}},
        {on(0, B_SHIFT_KEY, "no shift"), {"no shift"}},
        {on(B_CONTROL_KEY, 0, "control"), {"control", "control"}},
    };
    for (const auto& [reloaded, ran] : reloads) {
        Reload(reloaded);
        for (uint32 word : words)
            Press(kTab, word);
        EXPECT_EQ(SyncNames(), ran);
    }
}

TEST_F(KeyCommandMapMatchingTest, TheConditionIsAskedOnlyForEntriesOfTheEventsKey) {
    BMessage settings =
        SettingsWith({HotkeyEntry(kTab, CountingFieldTester::Make(false), Command("tab")),
                      HotkeyEntry(kQ, CountingFieldTester::Make(false), Command("q")),
                      HotkeyEntry(kW, CountingFieldTester::Make(false), Command("w"))});
    Start(&settings);

    EXPECT_EQ(Press(kQ), B_DISPATCH_MESSAGE);
    EXPECT_EQ(CountingFieldTester::TakeAskedCount(), 1);
    EXPECT_EQ(Press(0x7f), B_DISPATCH_MESSAGE);
    EXPECT_EQ(CountingFieldTester::TakeAskedCount(), 0);
}

TEST_F(KeyCommandMapMatchingTest, KeysCompareAsWhole32BitNumbers) {
    BMessage settings = SettingsWith(
        {HotkeyEntry(0x126, Always(), Command("0x126")), HotkeyEntry(-1, Always(), Command("-1"))});
    Start(&settings);

    const int32 missing[] = {0x26, 0xff, 0x10126, 0x7fffffff};
    for (int32 key : missing)
        EXPECT_EQ(Press(key), B_DISPATCH_MESSAGE) << key;
    EXPECT_TRUE(SyncNames().empty());
    EXPECT_EQ(Press(0x126), B_SKIP_MESSAGE);
    EXPECT_EQ(Press(-1), B_SKIP_MESSAGE);
    EXPECT_EQ(SyncNames(), (Names{"0x126", "-1"}));
}

// Hotkeys on the keys at the edges of the words of bits that let a key event
// of an unbound key skip the lock, then each moved up by one, and back.
TEST_F(KeyCommandMapMatchingTest, EveryKeyCodeFindsItsHotkeysAcrossReloads) {
    const int32 edges[] = {0, 63, 64, 127, 128, 191, 192, 255, 256};
    auto settingsOn = [&](int32 offset) {
        BMessage settings;
        for (int32 key : edges) {
            BMessage entry = HotkeyEntry(key + offset, Always(), Command("bound"));
            settings.AddMessage("spec", &entry);
        }
        return settings;
    };
    BMessage settings = settingsOn(0);
    Start(&settings);
    for (int32 offset : {0, 1, 0}) {
        SCOPED_TRACE(offset);
        Reload(settingsOn(offset));
        for (int32 key = -1; key <= 258; key++) {
            bool bound =
                std::find(std::begin(edges), std::end(edges), key - offset) != std::end(edges);
            EXPECT_EQ(Press(key), bound ? B_SKIP_MESSAGE : B_DISPATCH_MESSAGE) << key;
        }
        EXPECT_EQ(SyncNames().size(), std::size(edges));
    }
}

TEST_F(KeyCommandMapMatchingTest, AKeyEventWithoutKeyOrModifiersRunsNothing) {
    BMessage settings = SettingsWith({HotkeyEntry(kTab, Always(), Command("tab"))});
    Start(&settings);

    BMessage noKey(B_KEY_DOWN);
    noKey.AddInt32("modifiers", 0);
    BMessage noModifiers(B_KEY_DOWN);
    noModifiers.AddInt32("key", kTab);
    BMessage wrongType(B_KEY_DOWN);
    wrongType.AddInt32("modifiers", 0);
    wrongType.AddInt8("key", int8(kTab));
    for (const BMessage* event : {&noKey, &noModifiers, &wrongType}) {
        BList outList;
        EXPECT_EQ(map->KeyEvent(event, &outList, executorMessenger), B_DISPATCH_MESSAGE);
    }
    EXPECT_TRUE(SyncNames().empty());
}

using KeyCommandMapDispatchTest = MapFixture;

TEST_F(KeyCommandMapDispatchTest, AKeyDownAskingForMoreRunsItOnTheExecutorOnAFreshInstance) {
    BMessage settings =
        SettingsWith({HotkeyEntry(kTab, Always(), Command("launch", B_SKIP_MESSAGE, true))});
    Start(&settings);

    BMessage down(B_KEY_DOWN);
    down.AddInt32("key", kTab);
    down.AddInt32("modifiers", 0);
    down.AddString("bytes", "\t");
    BList outList;
    EXPECT_EQ(map->KeyEvent(&down, &outList, executorMessenger), B_SKIP_MESSAGE);
    EXPECT_EQ(Press(kTab, 0, B_KEY_UP), B_SKIP_MESSAGE);
    // A second press as a barrier: the executor handles requests in order.
    EXPECT_EQ(Press(kTab, 0, B_UNMAPPED_KEY_DOWN), B_SKIP_MESSAGE);
    ASSERT_TRUE(CallLog::WaitForCount("async", 2));

    std::vector<RecordedCall> calls = CallLog::Take();
    ASSERT_EQ(calls.size(), 5u);
    const RecordedCall& sync = calls[0];
    const RecordedCall* async = nullptr;
    std::vector<uint32> asyncCodes;
    for (const RecordedCall& call : calls) {
        if (call.phase != "async")
            continue;
        asyncCodes.push_back(call.keyMsg.what);
        if (async == nullptr)
            async = &call;
    }
    EXPECT_EQ(asyncCodes, (std::vector<uint32>{B_KEY_DOWN, B_UNMAPPED_KEY_DOWN}));
    ASSERT_NE(async, nullptr);
    EXPECT_EQ(async->thread, executor->Thread());
    EXPECT_NE(async->instance, sync.instance);
    EXPECT_EQ(async->dataFrom, "launch");

    BMessage request = async->keyMsg;
    BMessage act;
    ASSERT_EQ(request.FindMessage("act", &act), B_OK);
    EXPECT_EQ(act, Command("launch", B_SKIP_MESSAGE, true));
    void* data;
    EXPECT_EQ(request.FindPointer("adata", &data), B_OK);
    request.RemoveName("act");
    request.RemoveName("adata");
    EXPECT_EQ(request, down);
}

TEST_F(KeyCommandMapDispatchTest, AnEventThatCarriesActAndAdataCannotChooseTheCommand) {
    BMessage settings =
        SettingsWith({HotkeyEntry(kTab, Always(), Command("bound", B_SKIP_MESSAGE, true))});
    Start(&settings);
    // Never released: only the forged command would take it.
    static std::string forgedData("forged");
    BMessage forgedAct = Command("forged", B_SKIP_MESSAGE, true);
    BMessage event(B_KEY_DOWN);
    event.AddInt32("key", kTab);
    event.AddInt32("modifiers", 0);
    event.AddMessage("act", &forgedAct);
    event.AddPointer("adata", &forgedData);

    // The key's own hotkey, then a command queued by a client.
    BList outList;
    map->KeyEvent(&event, &outList, executorMessenger);
    Submit(Execute(Command("queued", B_SKIP_MESSAGE, true)));
    SyncWithMap();
    map->DrainInjectedEvents(&event, &outList, executorMessenger);
    ASSERT_TRUE(CallLog::WaitForCount("async", 2));

    Names ran;
    for (const RecordedCall& call : CallLog::Take()) {
        if (call.phase != "async")
            continue;
        ran.push_back(call.name);
        EXPECT_EQ(call.dataFrom, call.name);
        type_code type;
        int32 count = 0;
        for (const char* name : {"act", "adata"}) {
            EXPECT_EQ(call.keyMsg.GetInfo(name, &type, &count), B_OK) << name;
            EXPECT_EQ(count, 1) << name;
        }
    }
    EXPECT_EQ(ran, (Names{"bound", "queued"}));
}

TEST_F(KeyCommandMapDispatchTest, TheExecutorIgnoresKeyUpsAndIncompleteRequests) {
    executor = new CommandExecutor();
    executor->Run();
    BMessenger messenger(executor, nullptr);
    // Never released: the executor must not run these.
    static std::string notHeapData;

    BMessage ignoredAct = Command("ignored");
    struct Case {
        uint32 what;
        bool withAct;
        bool withData;
    };
    const Case ignored[] = {
        {B_KEY_UP, true, true},      {B_UNMAPPED_KEY_UP, true, true},
        {B_MOUSE_MOVED, true, true}, {B_KEY_DOWN, false, true},
        {B_KEY_DOWN, true, false},   {B_UNMAPPED_KEY_DOWN, false, false},
    };
    for (const Case& row : ignored) {
        BMessage request(row.what);
        if (row.withAct)
            request.AddMessage("act", &ignoredAct);
        if (row.withData)
            request.AddPointer("adata", &notHeapData);
        ASSERT_EQ(messenger.SendMessage(&request), B_OK);
    }
    BMessage unknownAct;
    unknownAct.AddString("class", "NoSuchCommandActuator");
    BMessage unknown(B_KEY_DOWN);
    unknown.AddMessage("act", &unknownAct);
    unknown.AddPointer("adata", &notHeapData);
    ASSERT_EQ(messenger.SendMessage(&unknown), B_OK);

    BMessage barrierAct = Command("barrier");
    BMessage barrier(B_UNMAPPED_KEY_DOWN);
    barrier.AddMessage("act", &barrierAct);
    barrier.AddPointer("adata", new std::string("sent"));
    ASSERT_EQ(messenger.SendMessage(&barrier), B_OK);

    ASSERT_TRUE(CallLog::WaitForCount("async", 1));
    std::vector<RecordedCall> calls = CallLog::Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "barrier");
    EXPECT_EQ(calls[0].dataFrom, "sent");
}

using KeyCommandMapQueueTest = MapFixture;

TEST_F(KeyCommandMapQueueTest, QueuedCommandsRunInArrivalOrderDuringTheNextEventOfAnyKind) {
    Start(nullptr);
    BMessage noAct(EXECUTE_ACTUATOR);
    Submit(Execute(Command("first", B_DISPATCH_MESSAGE)));
    Submit(noAct);
    Submit(Execute(Always()));
    Submit(Execute(RecordingCommandActuator::Make("second", B_SKIP_MESSAGE, true, true)));
    Submit(Execute(Command("third")));
    SyncWithMap();
    EXPECT_TRUE(CallLog::Take().empty());

    BMessage modifiersChanged(B_MODIFIERS_CHANGED);
    modifiersChanged.AddInt32("modifiers", B_SHIFT_KEY);
    BList outList;
    map->DrainInjectedEvents(&modifiersChanged, &outList, executorMessenger);
    map->DrainInjectedEvents(&modifiersChanged, &outList, executorMessenger);
    EXPECT_EQ(outList.CountItems(), 1);
    delete static_cast<BMessage*>(outList.ItemAt(0));

    ASSERT_TRUE(CallLog::WaitForCount("async", 1));
    std::vector<RecordedCall> sync;
    std::vector<RecordedCall> async;
    for (RecordedCall& call : CallLog::Take())
        (call.phase == "sync" ? sync : async).push_back(call);
    ASSERT_EQ(sync.size(), 3u);
    BMessage seen(B_KEY_DOWN);
    seen.AddInt32("modifiers", B_SHIFT_KEY);
    const char* order[] = {"first", "second", "third"};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(sync[i].name, order[i]);
        EXPECT_EQ(sync[i].keyMsg, seen);
    }
    ASSERT_EQ(async.size(), 1u);
    EXPECT_EQ(async[0].name, "second");
    EXPECT_EQ(async[0].keyMsg.what, uint32(B_KEY_DOWN));
    // No pointer event was seen: each command asks for an event where the
    // pointer starts, so that it runs at once on an idle machine too.
    EXPECT_EQ(TakePointerRequests(),
              (std::vector<std::pair<int32, int32>>{{0, 0}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST_F(KeyCommandMapQueueTest, QueueingAfterAPointerEventAsksForAMoveToTheSamePlace) {
    struct Case {
        uint32 what;
        BPoint where;
        int32 x;
        int32 y;
    };
    const Case cases[] = {
        {B_MOUSE_MOVED, BPoint(10.9f, 20.2f), 10, 20},
        {B_MOUSE_DOWN, BPoint(-3.7f, 0.5f), -3, 0},
        {B_MOUSE_UP, BPoint(1023.99f, 767.5f), 1023, 767},
        {B_MOUSE_MOVED, BPoint(3e9f, -3e9f), INT32_MAX, INT32_MIN},
    };
    Start(nullptr);
    for (const Case& row : cases) {
        BMessage pointer(row.what);
        pointer.AddPoint("where", row.where);
        map->MouseMoved(&pointer);
        Submit(Execute(Command("queued")));
        SyncWithMap();

        EXPECT_EQ(TakePointerRequests(), (std::vector<std::pair<int32, int32>>{{row.x, row.y}}));
    }
}

TEST_F(KeyCommandMapQueueTest, APointerMoveMadeByACommandIsWhereTheNextQueuedCommandAsksToRun) {
    BMessage settings = SettingsWith({HotkeyEntry(
        kTab, Always(), RecordingCommandActuator::MakeMoving("hotkey", BPoint(50.5f, 60.5f)))});
    Start(&settings);
    BMessage pointer(B_MOUSE_MOVED);
    pointer.AddPoint("where", BPoint(1, 2));
    map->MouseMoved(&pointer);

    Press(kTab);
    Submit(Execute(RecordingCommandActuator::MakeMoving("queued", BPoint(70, 80))));
    SyncWithMap();
    EXPECT_EQ(TakePointerRequests(), (std::vector<std::pair<int32, int32>>{{50, 60}}));

    BList outList;
    map->DrainInjectedEvents(&pointer, &outList, executorMessenger);
    Submit(Execute(Command("after")));
    SyncWithMap();
    EXPECT_EQ(TakePointerRequests(), (std::vector<std::pair<int32, int32>>{{70, 80}}));
}

TEST_F(KeyCommandMapQueueTest, AStalledExecutorNeverHoldsUpTheInputServersThread) {
    BMessage settings =
        SettingsWith({HotkeyEntry(kTab, Always(), StallingCommandActuator::Make())});
    Start(&settings);
    constexpr int kPresses = 150;
    constexpr int kQueued = 120;
    for (int i = 0; i < kQueued; i++)
        Submit(Execute(StallingCommandActuator::Make()));
    SyncWithMap();

    // The presses and the drain run on a thread of their own, as on the
    // input server's; without a bound on the sends it would never finish.
    std::future<void> input = std::async(std::launch::async, [&] {
        for (int i = 0; i < kPresses; i++)
            EXPECT_EQ(Press(kTab), B_SKIP_MESSAGE);
        BMessage pointer(B_MOUSE_MOVED);
        BList outList;
        map->DrainInjectedEvents(&pointer, &outList, executorMessenger);
    });
    bool finished = input.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_EQ(StallingCommandActuator::StartedCount(), 1);
    StallingCommandActuator::Release();
    input.wait();
    EXPECT_TRUE(finished) << "the input thread waited for the stalled executor";
}

TEST_F(KeyCommandMapQueueTest, ABurstOfQueuedCommandsRunsAPartAtEachEventInArrivalOrder) {
    Start(nullptr);
    // 200 commands typing 40 events each: one drain must not make all 8,000.
    constexpr int kCommands = 200;
    constexpr int kLetters = 20;
    for (int i = 0; i < kCommands; i++) {
        const std::string text = "*InsertString " + std::string(kLetters, char('a' + i % 26));
        Submit(Execute(TypingActuator(text.c_str())));
    }
    SyncWithMap();
    EXPECT_EQ(TakePointerRequests().size(), size_t(kCommands));

    BMessage pointer(B_MOUSE_MOVED);
    pointer.AddPoint("where", BPoint(5, 6));
    map->MouseMoved(&pointer);
    std::string typed;
    int drains = 0;
    for (; drains < kCommands && typed.size() < size_t(kCommands * kLetters); drains++) {
        BList outList;
        map->DrainInjectedEvents(&pointer, &outList, executorMessenger);
        ASSERT_GT(outList.CountItems(), 0);
        EXPECT_LE(outList.CountItems(), 1000) << "drain " << drains;
        for (int32 i = 0; i < outList.CountItems(); i++) {
            auto* event = static_cast<BMessage*>(outList.ItemAt(i));
            const char* bytes = nullptr;
            if (event->what == B_KEY_DOWN && event->FindString("bytes", &bytes) == B_OK)
                typed += bytes;
            delete event;
        }
        // Each part that leaves commands queued asks for the event that
        // runs the next, where the pointer is.
        using Requests = std::vector<std::pair<int32, int32>>;
        const bool left = typed.size() < size_t(kCommands * kLetters);
        EXPECT_EQ(TakePointerRequests(), (left ? Requests{{5, 6}} : Requests{}));
    }
    EXPECT_GT(drains, 1);
    std::string expected;
    for (int i = 0; i < kCommands; i++)
        expected += std::string(kLetters, char('a' + i % 26));
    EXPECT_EQ(typed, expected);
    BList outList;
    map->DrainInjectedEvents(&pointer, &outList, executorMessenger);
    EXPECT_TRUE(outList.IsEmpty());
}

using KeyCommandMapPortTest = MapFixture;

TEST_F(KeyCommandMapPortTest, ThePortHoldsOneMailboxWithAMessengerToTheMap) {
    Start(nullptr);
    // A request to refill a full port: the map gives up after a quarter
    // second and goes on with its other messages.
    ASSERT_EQ(BMessenger(map, nullptr).SendMessage(REPLENISH_PORT), B_OK);
    SyncWithMap();

    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    port_info info;
    ASSERT_EQ(get_port_info(port, &info), B_OK);
    EXPECT_EQ(info.capacity, 1);
    EXPECT_EQ(info.queue_count, 1);

    char buffer[2048];
    int32 code = -1;
    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 5000000);
    ASSERT_GT(size, 0);
    EXPECT_EQ(code, 0);
    BMessage mailbox;
    ASSERT_EQ(mailbox.Unflatten(buffer, size), B_OK);
    EXPECT_EQ(mailbox.what, 0u);
    EXPECT_EQ(mailbox.CountNames(B_ANY_TYPE), 1);
    BMessenger target;
    ASSERT_EQ(mailbox.FindMessenger("target", &target), B_OK);
    EXPECT_EQ(target, BMessenger(map, nullptr));
}

TEST_F(KeyCommandMapPortTest, AMailboxTakenAndNeverGivenBackIsReplaced) {
    Start(nullptr);
    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    // A client that dies between its read and its requests.
    char buffer[2048];
    int32 code;
    // Before the read: the map's watch times the mailbox's absence from the
    // moment it is taken, which comes before the read returns here.
    bigtime_t taken = system_time();
    ASSERT_GT(read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 5000000), 0);

    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 30000000);
    ASSERT_GT(size, 0);
    EXPECT_GE(system_time() - taken, 1000000) << "a mailbox only briefly away counts as held";
    BMessage mailbox;
    ASSERT_EQ(mailbox.Unflatten(buffer, size), B_OK);
    BMessenger target;
    ASSERT_EQ(mailbox.FindMessenger("target", &target), B_OK);
    EXPECT_EQ(target, BMessenger(map, nullptr));

    // The taker of the fresh one gives it back; a late request from the
    // first finds the port full and leaves it with one.
    ASSERT_EQ(target.SendMessage(REPLENISH_PORT), B_OK);
    ASSERT_EQ(target.SendMessage(REPLENISH_PORT), B_OK);
    SyncWithMap();
    EXPECT_EQ(port_count(port), 1);
}

} // namespace
