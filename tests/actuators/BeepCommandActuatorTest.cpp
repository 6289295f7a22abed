#include <CommandActuators.h>

#include <AppDefs.h>
#include <List.h>
#include <Message.h>
#include <Notices.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class BeepCommandActuatorTest : public ::testing::Test {
protected:
    BeepCommandActuatorTest() {
        RegisterCommandActuators();
        BPrivate::TakeRecordedNotices();
    }

    static int TakeBeeps() {
        int beeps = 0;
        for (const BMessage& notice : BPrivate::TakeRecordedNotices())
            beeps += notice.what == B_NOTICE_BEEP ? 1 : 0;
        return beeps;
    }

    // Runs the synchronous phase as the hotkey map does and checks that it
    // swallowed the event and left nothing else behind.
    static void ExpectSwallowedWithoutSideEffects(CommandActuator* actuator, uint32 what) {
        BMessage keyMsg(what);
        keyMsg.AddInt32("key", 0x26);
        keyMsg.AddInt32("modifiers", 0);
        BList outEvents(20);
        void* asyncData = nullptr;
        BMessage lastMouseMsg(B_MOUSE_MOVED);
        lastMouseMsg.AddPoint("where", BPoint(3, 4));
        const BMessage mouseBefore = lastMouseMsg;

        EXPECT_EQ(actuator->KeyEvent(&keyMsg, &outEvents, &asyncData, &lastMouseMsg),
                  B_SKIP_MESSAGE);
        EXPECT_EQ(asyncData, nullptr);
        EXPECT_EQ(outEvents.CountItems(), 0);
        EXPECT_EQ(lastMouseMsg, mouseBefore);
    }
};

std::unique_ptr<CommandActuator> Instantiate(BMessage* archive) {
    BArchivable* object = instantiate_object(archive);
    auto* actuator = dynamic_cast<CommandActuator*>(object);
    if (actuator == nullptr)
        delete object;
    return std::unique_ptr<CommandActuator>(actuator);
}

std::unique_ptr<CommandActuator> RebuiltBeep() {
    char word[] = "*beep";
    char* argv[] = {word, nullptr};
    BeepCommandActuator original(1, argv);
    BMessage archive;
    EXPECT_EQ(original.Archive(&archive, true), B_OK);
    return Instantiate(&archive);
}

TEST_F(BeepCommandActuatorTest, ArchivesUnderItsClassNameAndIsRebuiltByIt) {
    char word[] = "*beep";
    char* argv[] = {word, nullptr};
    BeepCommandActuator original(1, argv);
    BMessage archive;
    ASSERT_EQ(original.Archive(&archive, true), B_OK);
    const char* className = nullptr;
    ASSERT_EQ(archive.FindString("class", &className), B_OK);
    EXPECT_STREQ(className, "BeepCommandActuator");
    EXPECT_EQ(archive.CountNames(B_ANY_TYPE), 1);

    std::unique_ptr<CommandActuator> rebuilt = Instantiate(&archive);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(dynamic_cast<BeepCommandActuator*>(rebuilt.get()), nullptr);
}

TEST_F(BeepCommandActuatorTest, BeepsOncePerKeyDownAndSwallowsEveryEvent) {
    std::unique_ptr<CommandActuator> actuator = RebuiltBeep();
    ASSERT_NE(actuator, nullptr);
    const struct {
        uint32 what;
        int beeps;
    } kEvents[] = {
        {B_KEY_DOWN, 1},          {B_KEY_DOWN, 1}, // a repeat of the held key
        {B_UNMAPPED_KEY_DOWN, 1}, {B_KEY_UP, 0},      {B_UNMAPPED_KEY_UP, 0},
        {B_MODIFIERS_CHANGED, 0}, {B_MOUSE_MOVED, 0},
    };
    for (const auto& event : kEvents) {
        SCOPED_TRACE(event.what);
        ExpectSwallowedWithoutSideEffects(actuator.get(), event.what);
        EXPECT_EQ(TakeBeeps(), event.beeps);
    }
}

TEST_F(BeepCommandActuatorTest, IgnoresExtraFieldsInItsArchive) {
    BMessage archive;
    archive.AddString("class", "BeepCommandActuator");
    archive.AddInt32("key", 12);
    archive.AddString("argv", "ignored");
    std::unique_ptr<CommandActuator> actuator = Instantiate(&archive);
    ASSERT_NE(actuator, nullptr);
    ExpectSwallowedWithoutSideEffects(actuator.get(), B_KEY_DOWN);
    EXPECT_EQ(TakeBeeps(), 1);
}

TEST_F(BeepCommandActuatorTest, NoArchiveBuildsTheBaseClass) {
    CommandActuator base(0, nullptr);
    BMessage archive;
    ASSERT_EQ(base.Archive(&archive, true), B_OK);
    const char* className = nullptr;
    ASSERT_EQ(archive.FindString("class", &className), B_OK);
    EXPECT_STREQ(className, "CommandActuator");
    EXPECT_EQ(instantiate_object(&archive), nullptr);

    // Nor does a beep archive under another name, or one with no name.
    BMessage renamed;
    renamed.AddString("class", "LaunchCommandActuator");
    EXPECT_EQ(BeepCommandActuator::Instantiate(&renamed), nullptr);
    BMessage nameless;
    EXPECT_EQ(BeepCommandActuator::Instantiate(&nameless), nullptr);
}

TEST_F(BeepCommandActuatorTest, BaseSwallowsEverythingWithoutEffect) {
    CommandActuator base(0, nullptr);
    for (uint32 what : {B_KEY_DOWN, B_UNMAPPED_KEY_DOWN, B_KEY_UP, B_MOUSE_DOWN}) {
        SCOPED_TRACE(what);
        ExpectSwallowedWithoutSideEffects(&base, what);
    }
    BMessage keyMsg(B_KEY_DOWN);
    base.KeyEventAsync(&keyMsg, nullptr);
    EXPECT_EQ(TakeBeeps(), 0);
}

} // namespace
