#include "RecordingActuators.h"
#include "SettingsFiles.h"

#include <CommandActuators.h>

#include <AppDefs.h>
#include <List.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

BMessage MultiOf(const std::vector<BMessage>& subs) {
    BMessage archive;
    archive.AddString("class", "MultiCommandActuator");
    for (const BMessage& sub : subs)
        archive.AddMessage("subs", &sub);
    return archive;
}

std::unique_ptr<CommandActuator> Rebuild(BMessage archive) {
    BArchivable* object = instantiate_object(&archive);
    auto* actuator = dynamic_cast<CommandActuator*>(object);
    if (actuator == nullptr)
        delete object;
    return std::unique_ptr<CommandActuator>(actuator);
}

Names NamesOf(const std::vector<RecordedCall>& calls, const char* phase) {
    Names names;
    for (const RecordedCall& call : calls) {
        if (call.phase == phase)
            names.push_back(call.phase == "async" ? call.name + "<-" + call.dataFrom : call.name);
    }
    return names;
}

std::string NameOf(void* asyncData) {
    return asyncData == nullptr ? "NULL" : *static_cast<std::string*>(asyncData);
}

class MultiCommandActuatorTest : public testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFilterTestClasses(); }
    void SetUp() override { CallLog::Take(); }
};

// a: asks for more; inner multi: b does not, c does; d does not.
BMessage TwoDeep() {
    return MultiOf({
        RecordingCommandActuator::Make("a", B_SKIP_MESSAGE, true),
        MultiOf({RecordingCommandActuator::Make("b"),
                 RecordingCommandActuator::Make("c", B_SKIP_MESSAGE, true)}),
        RecordingCommandActuator::Make("d"),
    });
}

TEST_F(MultiCommandActuatorTest, NestedTwoDeepItArchivesRestoresAndBehavesAlike) {
    std::unique_ptr<CommandActuator> original = Rebuild(TwoDeep());
    ASSERT_NE(original, nullptr);
    BMessage archive = ArchiveOf(*original);
    EXPECT_EQ(archive, TwoDeep());
    std::unique_ptr<CommandActuator> restored = Rebuild(archive);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(ArchiveOf(*restored), archive);

    for (CommandActuator* multi : {original.get(), restored.get()}) {
        BMessage keyDown(B_KEY_DOWN);
        BList outEvents;
        void* asyncData = nullptr;
        BMessage lastMouseMsg;
        EXPECT_EQ(multi->KeyEvent(&keyDown, &outEvents, &asyncData, &lastMouseMsg), B_SKIP_MESSAGE);
        EXPECT_EQ(NamesOf(CallLog::Take(), "sync"), (Names{"a", "b", "c", "d"}));

        // Entry i is sub-actuator i's; d asked for nothing, so no entry 2.
        ASSERT_NE(asyncData, nullptr);
        BList* outer = static_cast<BList*>(asyncData);
        ASSERT_EQ(outer->CountItems(), 2);
        EXPECT_EQ(NameOf(outer->ItemAt(0)), "a");
        BList* inner = static_cast<BList*>(outer->ItemAt(1));
        ASSERT_NE(inner, nullptr);
        ASSERT_EQ(inner->CountItems(), 2);
        EXPECT_EQ(inner->ItemAt(0), nullptr);
        EXPECT_EQ(NameOf(inner->ItemAt(1)), "c");

        // As the executor does: a fresh instance from the archive gets the
        // data, and every sub-actuator exactly its own.
        std::unique_ptr<CommandActuator> fresh = Rebuild(archive);
        fresh->KeyEventAsync(&keyDown, asyncData);
        EXPECT_EQ(NamesOf(CallLog::Take(), "async"), (Names{"a<-a", "c<-c"}));
    }
}

TEST_F(MultiCommandActuatorTest, TheEventGoesOnWhenAnySubActuatorLetsItThrough) {
    struct Case {
        std::vector<filter_result> answers;
        filter_result expected;
    };
    const Case cases[] = {
        {{}, B_SKIP_MESSAGE},
        {{B_SKIP_MESSAGE, B_SKIP_MESSAGE}, B_SKIP_MESSAGE},
        {{B_DISPATCH_MESSAGE, B_SKIP_MESSAGE}, B_DISPATCH_MESSAGE},
        {{B_SKIP_MESSAGE, B_DISPATCH_MESSAGE}, B_DISPATCH_MESSAGE},
    };
    for (const Case& row : cases) {
        std::vector<BMessage> subs;
        for (filter_result answer : row.answers)
            subs.push_back(RecordingCommandActuator::Make("sub", answer));
        std::unique_ptr<CommandActuator> multi = Rebuild(MultiOf(subs));
        for (uint32 what : {B_KEY_DOWN, B_KEY_UP}) {
            BMessage keyMsg(what);
            BList outEvents;
            void* asyncData = nullptr;
            BMessage lastMouseMsg;
            EXPECT_EQ(multi->KeyEvent(&keyMsg, &outEvents, &asyncData, &lastMouseMsg),
                      row.expected);
            // Nobody asked for more: no list is made.
            EXPECT_EQ(asyncData, nullptr);
        }
    }
}

TEST_F(MultiCommandActuatorTest, SubArchivesThatAreNoActuatorsAreLeftOut) {
    BMessage unknown;
    unknown.AddString("class", "NoSuchCommandActuator");
    BMessage tester;
    tester.AddString("class", "ConstantFieldTester");
    std::unique_ptr<CommandActuator> multi = Rebuild(MultiOf({
        RecordingCommandActuator::Make("kept first"),
        unknown,
        tester,
        BMessage(),
        RecordingCommandActuator::Make("kept second"),
    }));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(ArchiveOf(*multi), MultiOf({RecordingCommandActuator::Make("kept first"),
                                          RecordingCommandActuator::Make("kept second")}));
}

} // namespace
