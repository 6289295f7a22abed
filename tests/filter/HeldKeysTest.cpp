// Keys that commands hold (*Key), end to end: bindings written as text are
// applied, the real input_server runs a script with the built add-on, and
// the events that come out are compared, one short line each.
#include "AddOnServer.h"
#include "ChildProcess.h"
#include "SettingsFiles.h"

#include <BindingsText.h>
#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyInfos.h>

#include <AppDefs.h>
#include <MessageJson.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// "_KYD 0x1 0x1004": code, key and modifiers of a key event (" r2" for its
// second repeat); "_MCH 0x1004" for a modifiers-changed event; the code
// alone for any other event and for notices.
std::string ShortLine(const BMessage& message) {
    char code[5] = {char(message.what >> 24), char(message.what >> 16), char(message.what >> 8),
                    char(message.what), '\0'};
    std::string line = code;
    int32 key = 0;
    int32 modifiers = 0;
    char text[64];
    if (message.FindInt32("key", &key) == B_OK) {
        message.FindInt32("modifiers", &modifiers);
        std::snprintf(text, sizeof text, " 0x%x 0x%x", unsigned(key), unsigned(modifiers));
        line += text;
        int32 repeat = 0;
        if (message.FindInt32("be:key_repeat", &repeat) == B_OK)
            line += " r" + std::to_string(repeat);
    } else if (message.what == B_MODIFIERS_CHANGED) {
        message.FindInt32("modifiers", &modifiers);
        std::snprintf(text, sizeof text, " 0x%x", unsigned(modifiers));
        line += text;
    }
    return line;
}

struct Case {
    const char* name;
    const char* bindings;
    const char* script;
    std::vector<std::string> out;
};

void PrintTo(const Case& testCase, std::ostream* out) {
    *out << testCase.name;
}

class HeldKeysTest : public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        RegisterBitFieldTesters();
        RegisterCommandActuators();
        InitKeyIndices();
    }

    void SetUp() override {
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    }

    // As `velnor-settings apply` writes them.
    void Apply(const char* bindings) {
        std::vector<Diagnostic> diagnostics;
        BMessage settings;
        for (const BMessage& entry : ParseBindings(bindings, &diagnostics))
            settings.AddMessage("spec", &entry);
        for (const Diagnostic& diagnostic : diagnostics)
            ADD_FAILURE() << diagnostic.line << ":" << diagnostic.column << ": "
                          << diagnostic.message;
        WriteSettingsInPlace(home.Path("velnor_settings"), settings);
    }

    std::vector<std::string> Run(const char* script) {
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        server->Write(script);
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        std::vector<std::string> lines;
        for (const std::string& text : server->OutputLines()) {
            BMessage message;
            bool notice = false;
            std::string error;
            EXPECT_EQ(BPrivate::MessageFromLine(text, &message, &notice, &error), B_OK) << error;
            lines.push_back(ShortLine(message));
        }
        return lines;
    }

    TempFolder home;
};

TEST_P(HeldKeysTest, TheEventsOutAreTheOnesTheHeldKeysStandFor) {
    Apply(GetParam().bindings);
    EXPECT_EQ(Run(GetParam().script), GetParam().out);
}

// Key codes: Esc 0x1, a 0x3c, Caps Lock 0x3b, left control 0x5c, left
// shift 0x4b, F1 0x2. Modifier words: left control 0x1004, left shift
// 0x101, caps lock 0x8.
const Case kKeyCases[] = {
    {"CapsLockIsEscapeThroughRepeatsAndItsLockStateReachesNobody",
     "\"Caps Lock\" always = *Key Esc\n",
     "down CapsLock\nrepeat CapsLock 2\ndown LeftControl\nrepeat CapsLock\nup CapsLock\n"
     "up LeftControl\ntap a\n",
     {"_KYD 0x1 0x0", "_KYD 0x1 0x0 r1", "_KYD 0x1 0x0 r2", "_UKD 0x5c 0x1004", "_MCH 0x1004",
      "_KYD 0x1 0x1004 r3", "_KYU 0x1 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x3c 0x0",
      "_KYU 0x3c 0x0"}},
    {"TheReleaseComesWhateverTheModifiersAreByThen",
     "\"Caps Lock\" control = *Key Esc\n",
     "down LeftControl\ndown CapsLock\nup LeftControl\nrepeat CapsLock\nup CapsLock\ntap a\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_KYD 0x1 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0",
      "_KYD 0x1 0x0 r1", "_KYU 0x1 0x0", "_KYD 0x3c 0x0", "_KYU 0x3c 0x0"}},
    {"CapsLockHeldAsControlAppliesControlToOtherKeys",
     "\"Caps Lock\" always = *Key LeftControl\n",
     "down CapsLock\ntap a\nup CapsLock\ntap a\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_KYD 0x3c 0x1004", "_KYU 0x3c 0x1004", "_UKU 0x5c 0x0",
      "_MCH 0x0", "_KYD 0x3c 0x0", "_KYU 0x3c 0x0"}},
    {"GivenModifiersAreExactlyTheOnesPressedWith",
     "F1 always = *Key a shift\nF2 always = *Key a none\n",
     "down LeftControl\ntap F1\ntap F2\nup LeftControl\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_KYD 0x3c 0x101", "_KYU 0x3c 0x101", "_KYD 0x3c 0x0",
      "_KYU 0x3c 0x0", "_UKU 0x5c 0x0", "_MCH 0x0"}},
    {"AShiftKeyBoundToAnotherKeyLeavesNoShiftBehind",
     "0x4b always = *Key Esc\n",
     "down LeftShift\ntap a\nup LeftShift\n",
     {"_KYD 0x1 0x0", "_KYD 0x3c 0x0", "_KYU 0x3c 0x0", "_KYU 0x1 0x0"}},
};

std::string CaseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Key, HeldKeysTest, testing::ValuesIn(kKeyCases), CaseName);

// The script's clock puts a release after "sleep 199" 199 ms and a few
// microseconds after the press, and after "sleep 200" 200 ms and a few: the
// boundary of the time falls exactly between them.
constexpr char kTapHolds[] = "\"Caps Lock\" always = *TapHold \"*Key Esc\" LeftControl\n"
                             "Tab always = *TapHold *Beep RightShift 50\n";

const Case kTapHoldCases[] = {
    {"ReleasedWithinTheTimeIsATap",
     kTapHolds,
     "down CapsLock\nsleep 199\nup CapsLock\n",
     {"_KYD 0x1 0x0", "_KYU 0x1 0x0"}},
    {"HeldForTheTimeIsAHold",
     kTapHolds,
     "down CapsLock\nsleep 200\nup CapsLock\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0"}},
    {"AnotherKeyWithinTheTimeComesOutWithTheHoldKey",
     kTapHolds,
     "down CapsLock\ntap a\nup CapsLock\ntap a\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_KYD 0x3c 0x1004", "_KYU 0x3c 0x1004", "_UKU 0x5c 0x0",
      "_MCH 0x0", "_KYD 0x3c 0x0", "_KYU 0x3c 0x0"}},
    // The hold key goes down when the time is up, before the other key.
    {"AnotherKeyAfterTheTimeComesOutWithTheHoldKey",
     kTapHolds,
     "down CapsLock\nsleep 300\ntap a\nup CapsLock\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_KYD 0x3c 0x1004", "_KYU 0x3c 0x1004", "_UKU 0x5c 0x0",
      "_MCH 0x0"}},
    // The tap's launch runs on the executor's thread, as a press's would.
    {"ATapRunsTheTapCommandsAsynchronousPhaseToo",
     "Tab always = *TapHold /bin/true RightShift\n",
     "tap Tab\n",
     {"LNCH"}},
    {"ATimeOfItsOwnTapsBelowIt", kTapHolds, "down Tab\nsleep 49\nup Tab\n", {"BEEP"}},
    {"ATimeOfItsOwnHoldsFromIt",
     kTapHolds,
     "down Tab\nsleep 50\nup Tab\n",
     {"_UKD 0x56 0x201", "_MCH 0x201", "_UKU 0x56 0x0", "_MCH 0x0"}},
};

INSTANTIATE_TEST_SUITE_P(TapHold, HeldKeysTest, testing::ValuesIn(kTapHoldCases), CaseName);

// Chains of keys: control+x, then c (x 0x4d, c 0x4e, q 0x27). A chain waits
// a second for its next key.
constexpr char kChains[] = "x control ; c always = *Beep\n"
                           "x control ; v always ; v always = *Beep\n";

const Case kChainCases[] = {
    {"ACompletedChainRunsItsCommandAndItsKeysGoNowhere",
     kChains,
     "down LeftControl\ntap x\nup LeftControl\ntap c\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "BEEP"}},
    {"AChainOfThreeKeysCompletesWithTheThird",
     kChains,
     "down LeftControl\ntap x\nup LeftControl\ntap v\ntap v\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "BEEP"}},
    {"AKeyThatContinuesNoChainPassesAfterWhatWasHeldBack",
     kChains,
     "down LeftControl\ntap x\nup LeftControl\ntap q\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x4d 0x1004",
      "_KYU 0x4d 0x1004", "_KYD 0x27 0x0", "_KYU 0x27 0x0"}},
    {"ABrokenChainOfThreeGivesBackBothKeys",
     kChains,
     "down LeftControl\ntap x\nup LeftControl\ntap v\ntap q\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x4d 0x1004",
      "_KYU 0x4d 0x1004", "_KYD 0x4f 0x0", "_KYU 0x4f 0x0", "_KYD 0x27 0x0", "_KYU 0x27 0x0"}},
    // The held-back x comes out when the second is up, before the c after it.
    {"AChainWaitsASecondForItsNextKey",
     kChains,
     "down LeftControl\ntap x\nup LeftControl\nsleep 1000\ntap c\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x4d 0x1004",
      "_KYU 0x4d 0x1004", "_KYD 0x4e 0x0", "_KYU 0x4e 0x0"}},
    // Given back, the press and release of a key that *Key binds stand for
    // its other key, which then stays up.
    {"AKeyHeldBackByAChainStandsForItsOtherKeyWhenGivenBack",
     "x control ; c always = *Beep\nx control = *Key Esc\n",
     "down LeftControl\ntap x\nup LeftControl\ntap q\ntap x\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x1 0x1004",
      "_KYU 0x1 0x1004", "_KYD 0x27 0x0", "_KYU 0x27 0x0", "_KYD 0x4d 0x0", "_KYU 0x4d 0x0"}},
    // The chain's last key goes with the chain, so nothing would release a
    // key that its command held: the command taps it.
    {"AChainsKeyCommandTapsItsKey",
     "x control ; c always = *Key Esc\n",
     "down LeftControl\ntap x\nup LeftControl\ntap c\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x1 0x0",
      "_KYU 0x1 0x0"}},
    {"ATimedOutChainGivesBackItsKeysWithNoOtherKey",
     kChains,
     "down LeftControl\ntap x\nup LeftControl\nsleep 1500\n",
     {"_UKD 0x5c 0x1004", "_MCH 0x1004", "_UKU 0x5c 0x0", "_MCH 0x0", "_KYD 0x4d 0x1004",
      "_KYU 0x4d 0x1004"}},
};

INSTANTIATE_TEST_SUITE_P(Chain, HeldKeysTest, testing::ValuesIn(kChainCases), CaseName);

} // namespace
