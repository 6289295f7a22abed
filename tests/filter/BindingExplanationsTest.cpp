// Which binding did what: input_server --readable names the binding that
// handled each event, --why every binding of a pressed key with whether its
// condition held, and the JSON lines stay as they are without either.
#include "AddOnServer.h"
#include "ChildProcess.h"
#include "SettingsFiles.h"

#include <BindingsText.h>
#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyInfos.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kBindings[] = "\"Caps Lock\" always = *Key Esc\n"
                             "Tab control !shift = *Beep\n"
                             "Tab shift = *InsertString hi\n";
constexpr char kScript[] = "down CapsLock\nup CapsLock\ndown LeftControl\ntap Tab\n"
                           "up LeftControl\ntap a\n";

class BindingExplanationsTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterBitFieldTesters();
        RegisterCommandActuators();
        InitKeyIndices();
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        std::vector<Diagnostic> diagnostics;
        BMessage settings;
        for (const BMessage& entry : ParseBindings(kBindings, &diagnostics))
            settings.AddMessage("spec", &entry);
        ASSERT_TRUE(diagnostics.empty());
        WriteSettingsInPlace(home.Path("velnor_settings"), settings);
    }

    std::vector<std::string> Run(const std::vector<std::string>& options) {
        std::unique_ptr<ChildProcess> server = StartAddOnServer(options);
        server->Write(kScript);
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        return server->OutputLines();
    }

    TempFolder home;
};

TEST_F(BindingExplanationsTest, ReadableLinesNameTheBindingBeforeTheEventsItHandled) {
    EXPECT_EQ(Run({"--readable"}), (std::vector<std::string>{
                                       "by  \"Caps Lock\" always = *Key Esc",
                                       "key down  Esc (0x01)  text \"\\x1b\"",
                                       "by  \"Caps Lock\" always = *Key Esc",
                                       "key up  Esc (0x01)  text \"\\x1b\"",
                                       "unmapped key down  LeftControl (0x5c)  left-control",
                                       "modifiers  left-control  (were none)",
                                       "by  Tab control !shift = *Beep",
                                       "beep",
                                       "by  Tab control !shift = *Beep",
                                       "unmapped key up  LeftControl (0x5c)",
                                       "modifiers  none  (were left-control)",
                                       "key down  a (0x3c)  text \"a\"",
                                       "key up  a (0x3c)  text \"a\"",
                                   }));
}

TEST_F(BindingExplanationsTest, WhyWeighsEveryBindingOfAPressedKey) {
    std::vector<std::string> weighed;
    for (const std::string& line : Run({"--readable", "--why"})) {
        if (line.rfind("condition ", 0) == 0)
            weighed.push_back(line);
    }
    EXPECT_EQ(weighed, (std::vector<std::string>{
                           "condition holds  \"Caps Lock\" always = *Key Esc",
                           "condition holds  Tab control !shift = *Beep",
                           "condition fails  Tab shift = *InsertString hi",
                       }));
}

TEST_F(BindingExplanationsTest, TheJsonLinesTellNothingUnlessAsked) {
    for (const std::string& line : Run({}))
        EXPECT_EQ(line.find("\"RULE\""), std::string::npos) << line;
    bool told = false;
    for (const std::string& line : Run({"--why"}))
        told = told || line.find("\"RULE\"") != std::string::npos;
    EXPECT_TRUE(told);
}

} // namespace
