#include "EventScript.h"

#include <gtest/gtest.h>

namespace {

using Kind = ScriptAction::Kind;

TEST(EventScript, ReadsEveryAction) {
    const struct {
        const char* line;
        Kind kind;
        const char* key;
        const char* text;
        int32 x, y, buttons, count;
        int64 milliseconds;
    } cases[] = {
        {"down LeftShift", Kind::KeyDown, "LeftShift", "", 0, 0, 0, 0, 0},
        {"  up\t0x26  ", Kind::KeyUp, "0x26", "", 0, 0, 0, 0, 0},
        {"tap F1\r", Kind::KeyTap, "F1", "", 0, 0, 0, 0, 0},
        {"repeat a", Kind::KeyRepeat, "a", "", 0, 0, 0, 1, 0},
        {"repeat a 25", Kind::KeyRepeat, "a", "", 0, 0, 0, 25, 0},
        {"type  Hi there! # not a comment ", Kind::Type, "", " Hi there! # not a comment ", 0, 0, 0,
         0, 0},
        {"move 10 -20", Kind::MoveTo, "", "", 10, -20, 0, 0, 0},
        {"move by -5 7", Kind::MoveBy, "", "", -5, 7, 0, 0, 0},
        {"button down", Kind::ButtonDown, "", "", 0, 0, 1, 0, 0},
        {"button up 3", Kind::ButtonUp, "", "", 0, 0, 4, 0, 0},
        {"click 2", Kind::Click, "", "", 0, 0, 2, 0, 0},
        {"sleep 0", Kind::Sleep, "", "", 0, 0, 0, 0, 0},
        {"sleep 1500", Kind::Sleep, "", "", 0, 0, 0, 0, 1500},
    };
    for (const auto& c : cases) {
        std::optional<ScriptAction> action;
        std::string error;
        ASSERT_TRUE(ParseScriptLine(c.line, &action, &error)) << c.line << ": " << error;
        ASSERT_TRUE(action.has_value()) << c.line;
        EXPECT_EQ(action->kind, c.kind) << c.line;
        EXPECT_EQ(action->key, c.key) << c.line;
        EXPECT_EQ(action->text, c.text) << c.line;
        EXPECT_EQ(action->x, c.x) << c.line;
        EXPECT_EQ(action->y, c.y) << c.line;
        EXPECT_EQ(action->buttons, c.buttons) << c.line;
        EXPECT_EQ(action->count, c.count) << c.line;
        EXPECT_EQ(action->milliseconds, c.milliseconds) << c.line;
    }
}

TEST(EventScript, RawEventIsTheMessageAsWritten) {
    std::optional<ScriptAction> action;
    std::string error;
    ASSERT_TRUE(ParseScriptLine(
        R"(event {"what":"_KYU","fields":{"key":{"type":"int32","values":[9]}}})", &action, &error))
        << error;
    ASSERT_TRUE(action.has_value());
    BMessage expected('_KYU');
    expected.AddInt32("key", 9);
    EXPECT_EQ(action->kind, Kind::RawEvent);
    EXPECT_EQ(action->event, expected);
}

TEST(EventScript, BlankLinesAndCommentsAreNoAction) {
    for (const char* line : {"", "   ", "\t\r", "# tap a", "   # move 1 2"}) {
        std::optional<ScriptAction> action;
        std::string error;
        EXPECT_TRUE(ParseScriptLine(line, &action, &error)) << line;
        EXPECT_FALSE(action.has_value()) << line;
    }
}

TEST(EventScript, BadLinesSayWhatIsWrong) {
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"jump", "unknown action \"jump\""},
        {"down", "needs one key"},
        {"tap a b", "needs one key"},
        {"repeat a 0", "from 1 to 10000"},
        {"repeat a 10001", "from 1 to 10000"},
        {"repeat a many", "from 1 to 10000"},
        {"type", "needs a text"},
        {"move 1", "needs a place or an offset"},
        {"move by 1", "needs a place or an offset"},
        {"move 1.5 2", "whole numbers"},
        {"move 99999999999 0", "whole numbers"},
        {"button", "needs down or up"},
        {"button sideways", "needs down or up"},
        {"button down 0", "is not a button"},
        {"click left", "is not a button"},
        {"click 1 2", "too many words"},
        {"sleep", "milliseconds"},
        {"sleep -1", "milliseconds"},
        {"sleep 1s", "milliseconds"},
        {"event", "needs a message"},
        {"event {\"what\": 1, \"bogus\": 2}", "event: message: unknown key \"bogus\""},
    };
    for (const auto& c : cases) {
        std::optional<ScriptAction> action;
        std::string error;
        EXPECT_FALSE(ParseScriptLine(c.line, &action, &error)) << c.line;
        EXPECT_FALSE(action.has_value()) << c.line;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << "\n  said: " << error;
    }
}

} // namespace
