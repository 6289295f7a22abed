#include <CommandActuators.h>

#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Strings(const BMessage& archive, const char* name) {
    std::string words;
    BString word;
    for (int32 i = 0; archive.FindString(name, i, &word) == B_OK; i++)
        words += (i == 0 ? "" : "|") + std::string(word.String());
    return words;
}

// The class of the actuator and what it kept of the words: a launch
// command's words, a MIME handler's type, the text a keystroke sequence
// types and the signature a message goes to in parentheses, a multi
// command's sub-actuators in brackets.
std::string Describe(const BMessage& archive) {
    std::string text = Strings(archive, "class");
    if (text == "LaunchCommandActuator")
        text += "(" + Strings(archive, "largv") + ")";
    if (text == "MIMEHandlerCommandActuator")
        text += "(" + Strings(archive, "mimeType") + ")";
    if (text == "KeyStrokeSequenceCommandActuator")
        text += "(" + Strings(archive, "sequence") + ")";
    if (text == "SendMessageCommandActuator")
        text += "(" + Strings(archive, "signature") + ")";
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
        {"*LaunchHandler text/html", "MIMEHandlerCommandActuator(text/html)"},
        {"*LaunchHandler", "MIMEHandlerCommandActuator()"},
        {"/boot/apps/StyledEdit /boot/home/notes.txt",
         "LaunchCommandActuator(/boot/apps/StyledEdit|/boot/home/notes.txt)"},
        {"", "LaunchCommandActuator()"},
        // Only the text's own first byte makes a keyword command.
        {" *Multi *Beep", "LaunchCommandActuator(*Multi|*Beep)"},
        {"\"*Multi\" *Beep", "LaunchCommandActuator(*Multi|*Beep)"},
        {"*Multi \"*LaunchHandler text/plain\" \"/boot/apps/StyledEdit\"",
         "MultiCommandActuator[MIMEHandlerCommandActuator(text/plain) "
         "LaunchCommandActuator(/boot/apps/StyledEdit)]"},
        {"*InsertString hi there!", "KeyStrokeSequenceCommandActuator(hi there!)"},
        // "MoveMouse" is the move by an offset, "MoveMouseTo" to a place.
        {"*MoveMouse 10 -5", "MoveMouseByCommandActuator"},
        {"*MoveMouseTo 50% 50%", "MoveMouseToCommandActuator"},
        {"*MouseButton 1 3", "MouseButtonCommandActuator"},
        {"*MouseDown 2", "MouseDownCommandActuator"},
        {"*MouseUp", "MouseUpCommandActuator"},
        {"*SendMessage application/x-vnd.demo 'abcd' title=Hi",
         "SendMessageCommandActuator(application/x-vnd.demo)"},
        {"*InsertString \"hi  there\"", "KeyStrokeSequenceCommandActuator(hi  there)"},
        {"*Multi \"*InsertString hi\" \"/boot/apps/StyledEdit\"",
         "MultiCommandActuator[KeyStrokeSequenceCommandActuator(hi) "
         "LaunchCommandActuator(/boot/apps/StyledEdit)]"},
        {"*Multi \"*InsertString \\\"hello world\\\"\" \"/boot/apps/x\"",
         "MultiCommandActuator[KeyStrokeSequenceCommandActuator(hello world) "
         "LaunchCommandActuator(/boot/apps/x)]"},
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
