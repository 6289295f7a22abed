#include <CommandActuators.h>

#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string ClassOf(const BMessage& archive) {
    BString name;
    archive.FindString("class", &name);
    return name.String();
}

// The class of the actuator, and for a multi command those of its
// sub-actuators in brackets.
std::string Describe(const BMessage& archive) {
    std::string text = ClassOf(archive);
    BMessage sub;
    int32 i = 0;
    for (; archive.FindMessage("subs", i, &sub) == B_OK; i++)
        text += (i == 0 ? "[" : " ") + Describe(sub);
    return i > 0 ? text + "]" : text;
}

TEST(CreateCommandActuatorTest, EveryTextGivesTheClassItsFirstWordNames) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"*Beep", "BeepCommandActuator"},
        {"*", "BeepCommandActuator"},
        {"*NoSuchKeyword with arguments", "BeepCommandActuator"},
        // Keywords compare exactly, with case, as whole words.
        {"*multi *Beep", "BeepCommandActuator"},
        {"*Multix *Beep", "BeepCommandActuator"},
        {"*Multi", "MultiCommandActuator"},
        {"*Multi *Beep \"*Multi *Beep *Oops\"",
         "MultiCommandActuator[BeepCommandActuator MultiCommandActuator[BeepCommandActuator "
         "BeepCommandActuator]]"},
        // Quotes go before the keyword is compared: one inside the word
        // still names it, one that reaches past it joins the next word in.
        {"*\"Multi\" *Beep", "MultiCommandActuator[BeepCommandActuator]"},
        {"*\"Multi *Beep\"", "BeepCommandActuator"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        std::unique_ptr<CommandActuator> actuator(CreateCommandActuator(row.text));
        ASSERT_NE(actuator, nullptr);
        BMessage archive;
        ASSERT_EQ(actuator->Archive(&archive, true), B_OK);
        EXPECT_EQ(Describe(archive), row.expected);
    }
}

} // namespace
