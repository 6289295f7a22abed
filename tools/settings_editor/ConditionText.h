// The text form of a condition on the modifiers and the focused
// application, both ways: text to a tree of testers, and a tester's archive
// back to text. docs/bindings.md describes the syntax.
#pragma once

#include <BitFieldTesters.h>
#include <Message.h>

#include <memory>
#include <string>
#include <string_view>

// Where a text went wrong: the byte offset into the text that was parsed,
// and what is wrong there.
struct TextError {
    size_t offset = 0;
    std::string message;
};

// Parses the condition that starts at *position (blanks before it are
// skipped) and leaves *position after it and the blanks that follow.
// Parsing stops at the end of the text or at an "=", which ends a
// condition in a binding line. Null, with *error set, when the text is no
// condition.
std::unique_ptr<BitFieldTester> ParseCondition(std::string_view text, size_t* position,
                                               TextError* error);

// The text of a tester's archive, or false when the archive is of no
// tester class the text form knows. The text parses back to a tester whose
// archive the caller must still compare with this one: missing or extra
// fields are not shown.
bool ConditionTextOf(const BMessage& archive, std::string* text);

// An application's id as a condition writes it: as it is, or in double
// quotes when it holds a byte that would end it.
std::string AppNameText(const std::string& app);
