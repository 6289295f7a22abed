#include "../support/StallingApplication.h"
#include "ActuatorHarness.h"

#include <AppDefs.h>
#include <Notices.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kViewer[] = "application/x-vnd.demo-viewer";

class SendMessageCommandActuatorTest : public ::testing::Test {
protected:
    SendMessageCommandActuatorTest() {
        RegisterCommandActuators();
        BPrivate::TakeRecordedNotices();
    }
};

// The message an actuator sends, from its archive.
BMessage MessageOf(const CommandActuator& actuator) {
    BMessage sent;
    EXPECT_EQ(ArchiveOf(actuator).FindMessage("sendmsg", &sent), B_OK);
    return sent;
}

BMessage Parsed(Words words) {
    return MessageOf(SendMessageCommandActuator(words.Count(), words.Argv()));
}

// The one field of a message with a single field word.
BMessage FieldOf(const char* word) {
    return Parsed({"*SendMessage", kViewer, "'abcd'", word});
}

template <typename Add> BMessage With(uint32 what, Add add) {
    BMessage message(what);
    add(message);
    return message;
}

TEST_F(SendMessageCommandActuatorTest, WorkedExamples) {
    const struct {
        Words words;
        BMessage expected;
    } rows[] = {
        {{"*SendMessage", kViewer, "'_QRQ'"}, BMessage(B_QUIT_REQUESTED)},
        {{"*SendMessage", kViewer, "0x1234"}, BMessage(0x1234)},
        {{"*SendMessage", kViewer, "1234"}, BMessage(1234)},
        {{"*SendMessage", kViewer, "abcd"}, BMessage(0)},
        {{"*SendMessage", kViewer, "'abcd'", "verbose", "name=demo", "count:int32=-7"},
         With(0x61626364,
              [](BMessage& m) {
                  m.AddBool("verbose", true);
                  m.AddString("name", "demo");
                  m.AddInt32("count", -7);
              })},
        {{"*SendMessage", kViewer, "'abcd'", "ratio:float=0.5", "origin:point=10,20",
          "frame:rect=0,0,99,49"},
         With('abcd',
              [](BMessage& m) {
                  m.AddFloat("ratio", 0.5f);
                  m.AddPoint("origin", BPoint(10, 20));
                  m.AddRect("frame", BRect(0, 0, 99, 49));
              })},
        {{"*SendMessage", kViewer, "'abcd'", "flag=true", "on:bool=True", "off:bool=1",
          "level:int8=300"},
         With('abcd',
              [](BMessage& m) {
                  m.AddString("flag", "true");
                  m.AddBool("on", true);
                  m.AddBool("off", false);
                  m.AddInt8("level", 44);
              })},
        {{"*SendMessage", kViewer, "'abcd'", "title=Hello World", "url=a:b", "x:color=red"},
         With('abcd',
              [](BMessage& m) {
                  m.AddString("title", "Hello World");
                  m.AddString("url", "a:b");
                  m.AddString("x", "red");
              })},
        {{"*SendMessage"}, BMessage(0)},
    };
    for (auto row : rows) {
        SCOPED_TRACE(row.words.Count() > 2 ? row.words.Argv()[2] : "no code");
        SendMessageCommandActuator actuator(row.words.Count(), row.words.Argv());
        BMessage archive = ArchiveOf(actuator);
        const char* signature = nullptr;
        ASSERT_EQ(archive.FindString("signature", &signature), B_OK);
        EXPECT_STREQ(signature, row.words.Count() > 1 ? kViewer : "");
        EXPECT_EQ(MessageOf(actuator), row.expected);
    }
}

TEST_F(SendMessageCommandActuatorTest, MessageCodes) {
    const struct {
        const char* word;
        uint32 code;
    } rows[] = {
        {"'_QRQ'", 0x5F515251},
        {"'abc'", 0},
        {"0X1F", 0},
        {"0x1f", 0x1F},
        {"0xFFFFFFFF", UINT32_MAX},
        // Beyond 32 bits a code is held at the end, never cut.
        {"0x123456789", UINT32_MAX},
        {"0x10000000000000000000", UINT32_MAX},
        {"99999999999", INT32_MAX},
        {"0xzz", 0},
        {"-1", UINT32_MAX},
        {"12ab", 12},
        {"'a b'c'", 0},
        {"'a''b'", 0x61272762},
        {"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(Parsed({"*SendMessage", kViewer, row.word}).what, row.code);
    }
}

TEST_F(SendMessageCommandActuatorTest, FieldWordShapesAndTypes) {
    const struct {
        const char* word;
        BMessage expected;
    } rows[] = {
        {"verbose", With('abcd', [](BMessage& m) { m.AddBool("verbose", true); })},
        {"a:b", With('abcd', [](BMessage& m) { m.AddBool("a:b", true); })},
        {"name=true", With('abcd', [](BMessage& m) { m.AddString("name", "true"); })},
        {"name=a=b", With('abcd', [](BMessage& m) { m.AddString("name", "a=b"); })},
        {"name=", With('abcd', [](BMessage& m) { m.AddString("name", ""); })},
        {"on:bool=t", With('abcd', [](BMessage& m) { m.AddBool("on", true); })},
        {"on:bool=false", With('abcd', [](BMessage& m) { m.AddBool("on", false); })},
        {"on:bool=", With('abcd', [](BMessage& m) { m.AddBool("on", false); })},
        {"level:int8=200", With('abcd', [](BMessage& m) { m.AddInt8("level", -56); })},
        {"n:int16=70000", With('abcd', [](BMessage& m) { m.AddInt16("n", 4464); })},
        {"n:int16=-32769", With('abcd', [](BMessage& m) { m.AddInt16("n", 32767); })},
        {"count:INT32=5", With('abcd', [](BMessage& m) { m.AddInt32("count", 5); })},
        {"count:Int32x=5", With('abcd', [](BMessage& m) { m.AddInt32("count", 5); })},
        {"count:integer=5", With('abcd', [](BMessage& m) { m.AddString("count", "5"); })},
        {"count:int32=0x10", With('abcd', [](BMessage& m) { m.AddInt32("count", 0); })},
        {"count:int32=99999999999",
         With('abcd', [](BMessage& m) { m.AddInt32("count", INT32_MAX); })},
        {"count:int32=-99999999999",
         With('abcd', [](BMessage& m) { m.AddInt32("count", INT32_MIN); })},
        {"big:int64=-2147483648", With('abcd', [](BMessage& m) { m.AddInt64("big", INT32_MIN); })},
        {"big:int64=4294967296", With('abcd', [](BMessage& m) { m.AddInt64("big", INT32_MAX); })},
        {"d:double=0.1", With('abcd', [](BMessage& m) { m.AddDouble("d", 0.1); })},
        {"f:float=0.1", With('abcd', [](BMessage& m) { m.AddFloat("f", 0.1f); })},
        {"f:float=abc", With('abcd', [](BMessage& m) { m.AddFloat("f", 0); })},
        {"s:string=x:y=z", With('abcd', [](BMessage& m) { m.AddString("s", "x:y=z"); })},
        {"origin:point=3", With('abcd', [](BMessage& m) { m.AddPoint("origin", BPoint(3, 0)); })},
        {"origin:point=1,,2",
         With('abcd', [](BMessage& m) { m.AddPoint("origin", BPoint(1, 0)); })},
        {"frame:rect=1,2",
         With('abcd', [](BMessage& m) { m.AddRect("frame", BRect(1, 2, 0, 0)); })},
        {"frame:RECT=-1.5,2,3,4,5",
         With('abcd', [](BMessage& m) { m.AddRect("frame", BRect(-1.5f, 2, 3, 4)); })},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(FieldOf(row.word), row.expected);
    }

    // Two words of one name both go to that field, in order.
    EXPECT_EQ(Parsed({"*SendMessage", kViewer, "1", "n:int32=1", "n:int32=2"}),
              With(1, [](BMessage& m) {
                  m.AddInt32("n", 1);
                  m.AddInt32("n", 2);
              }));
}

TEST_F(SendMessageCommandActuatorTest, ParseFloatArgsFillsWhatTheTextSupplies) {
    Words words{"*SendMessage"};
    SendMessageCommandActuator actuator(words.Count(), words.Argv());
    const struct {
        const char* text;
        float expected[3];
    } rows[] = {
        {"1,2,3", {1, 2, 3}}, {"1.5", {1.5f, -1, -1}}, {"1,,3", {1, 0, 3}},    {",2", {0, 2, -1}},
        {"", {0, -1, -1}},    {"1,2,3,4", {1, 2, 3}},  {" 4 , 5", {4, 5, -1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        float values[3] = {-1, -1, -1};
        actuator.ParseFloatArgs(values, 3, row.text);
        for (int i = 0; i < 3; i++)
            EXPECT_FLOAT_EQ(values[i], row.expected[i]) << i;
    }
}

TEST_F(SendMessageCommandActuatorTest, APressAsksForTheSendAndEveryEventIsSwallowed) {
    Words words{"*SendMessage", kViewer, "'abcd'"};
    SendMessageCommandActuator actuator(words.Count(), words.Argv());
    BMessage mouse(B_MOUSE_MOVED);
    mouse.AddPoint("where", BPoint(1, 2));
    ActuatorRun run = Feed(actuator,
                           {KeyEvent(B_KEY_DOWN, 1), KeyEvent(B_KEY_UP, 2),
                            KeyEvent(B_UNMAPPED_KEY_DOWN, 3), KeyEvent(B_UNMAPPED_KEY_UP, 4)},
                           mouse);
    EXPECT_EQ(run.results, std::vector<filter_result>(4, B_SKIP_MESSAGE));
    void* marker = reinterpret_cast<void*>(1);
    EXPECT_EQ(run.asyncData, (std::vector<void*>{marker, nullptr, marker, nullptr}));
    EXPECT_TRUE(run.appended.empty());
    EXPECT_EQ(run.lastMouseMsg, mouse);
}

TEST_F(SendMessageCommandActuatorTest, TheArchiveCarriesTheTargetAndTheWholeMessage) {
    Words words{"*SendMessage", kViewer,       "'abcd'",        "verbose",
                "name=demo",    "b:int8=-3",   "c:int16=9",     "d:int64=-5",
                "e:double=2.5", "p:point=1,2", "r:rect=1,2,3,4"};
    SendMessageCommandActuator actuator(words.Count(), words.Argv());
    BMessage archive = ArchiveOf(actuator);
    EXPECT_EQ(archive.CountNames(B_ANY_TYPE), 3);
    const char* name = nullptr;
    type_code type;
    ASSERT_EQ(archive.GetInfo(B_ANY_TYPE, 1, &name, &type), B_OK);
    EXPECT_STREQ(name, "signature");
    EXPECT_EQ(type, B_STRING_TYPE);
    ASSERT_EQ(archive.GetInfo(B_ANY_TYPE, 2, &name, &type), B_OK);
    EXPECT_STREQ(name, "sendmsg");
    EXPECT_EQ(type, B_MESSAGE_TYPE);

    std::unique_ptr<CommandActuator> rebuilt = Instantiate(archive);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(ArchiveOf(*rebuilt), archive);
    EXPECT_EQ(MessageOf(*rebuilt).CountNames(B_ANY_TYPE), 8);
    const std::vector<BMessage> events = {KeyEvent(B_KEY_DOWN, 1), KeyEvent(B_KEY_UP, 2)};
    EXPECT_EQ(Feed(*rebuilt, events, BMessage()), Feed(actuator, events, BMessage()));

    BMessage renamed = archive;
    renamed.ReplaceString("class", "MoveMouseToCommandActuator");
    EXPECT_EQ(SendMessageCommandActuator::Instantiate(&renamed), nullptr);

    // Without its fields it has no target and sends an empty message.
    BMessage bare;
    bare.AddString("class", "SendMessageCommandActuator");
    rebuilt = Instantiate(bare);
    ASSERT_NE(rebuilt, nullptr);
    BMessage expected = bare;
    expected.AddString("signature", "");
    BMessage empty(0);
    expected.AddMessage("sendmsg", &empty);
    EXPECT_EQ(ArchiveOf(*rebuilt), expected);
}

TEST_F(SendMessageCommandActuatorTest, NoTargetShowsTheAlertAndAnAbsentOneNothing) {
    Words none{"*SendMessage"};
    SendMessageCommandActuator untargeted(none.Count(), none.Argv());
    BMessage key = KeyEvent(B_KEY_DOWN, 1);
    untargeted.KeyEventAsync(&key, reinterpret_cast<void*>(1));
    std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    BMessage alert(B_NOTICE_ALERT);
    alert.AddString("title", "Velnor SendMessage Error");
    alert.AddString("text", "SendMessage:  Target App Signature not specified");
    alert.AddString("buttons", "Okay");
    EXPECT_EQ(notices, std::vector<BMessage>{alert});

    // Nothing runs under this signature: nothing is started, nothing shown.
    Words absent{"*SendMessage", "application/x-vnd.velnor-nobody", "'abcd'"};
    SendMessageCommandActuator lost(absent.Count(), absent.Argv());
    lost.KeyEventAsync(&key, reinterpret_cast<void*>(1));
    EXPECT_TRUE(BPrivate::TakeRecordedNotices().empty());
}

TEST_F(SendMessageCommandActuatorTest, ARunningTargetGetsTheMessageOnEveryPress) {
    StallingApplication viewer(kViewer);
    ASSERT_TRUE(viewer.Registered());
    Words words{"*SendMessage", "Application/X-Vnd.Demo-Viewer", "'abcd'", "count:int32=3"};
    SendMessageCommandActuator actuator(words.Count(), words.Argv());
    BMessage key = KeyEvent(B_KEY_DOWN, 1);
    actuator.KeyEventAsync(&key, reinterpret_cast<void*>(1));
    actuator.KeyEventAsync(&key, reinterpret_cast<void*>(1));
    ASSERT_TRUE(viewer.WaitForCount('abcd', 2));
    std::vector<BMessage> received = viewer.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], MessageOf(actuator));
    EXPECT_EQ(received[1], MessageOf(actuator));
    EXPECT_TRUE(BPrivate::TakeRecordedNotices().empty());
}

TEST_F(SendMessageCommandActuatorTest, ATargetThatStoppedReadingLosesTheMessageAfterASecond) {
    StallingApplication viewer(kViewer);
    ASSERT_TRUE(viewer.Registered());
    ASSERT_TRUE(viewer.Stall());
    int queued = viewer.FillQueue('fill');
    ASSERT_GT(queued, 0);

    Words words{"*SendMessage", kViewer, "'abcd'"};
    SendMessageCommandActuator actuator(words.Count(), words.Argv());
    BMessage key = KeyEvent(B_KEY_DOWN, 1);
    bigtime_t start = system_time();
    actuator.KeyEventAsync(&key, reinterpret_cast<void*>(1));
    bigtime_t waited = system_time() - start;
    EXPECT_GE(waited, 1000000);
    // Only the bound matters here; the slack is for a loaded machine.
    EXPECT_LT(waited, 1000000 + 10000000);

    // Once it reads again it finds what was queued, and not the message
    // that found no room.
    std::vector<uint32> codes = viewer.ResumeAndCatchUp();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32('fill')), queued);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32('abcd')), 0);
}

} // namespace
