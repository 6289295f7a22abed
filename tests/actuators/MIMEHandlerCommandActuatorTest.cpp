#include "LaunchActuatorFixture.h"

#include <ApplicationRegistry.h>
#include <OS.h>

namespace {

using Args = std::vector<std::string>;

class MIMEHandlerCommandActuatorTest : public LaunchActuatorFixture {};

std::string TypeIn(const BMessage& archive) {
    const char* type = "<none>";
    archive.FindString("mimeType", &type);
    return type;
}

TEST_F(MIMEHandlerCommandActuatorTest, TheTypeIsTheSecondWordAndSurvivesTheArchive) {
    const struct {
        Args words;
        std::string type;
    } rows[] = {
        {{"*LaunchHandler", "text/plain"}, "text/plain"},
        {{"*LaunchHandler", "text/plain", "ignored"}, "text/plain"},
        {{"*LaunchHandler"}, ""},
    };
    for (const auto& row : rows) {
        const BMessage archive = ArchiveOf(*FromWords<MIMEHandlerCommandActuator>(row.words));
        const char* className = nullptr;
        ASSERT_EQ(archive.FindString("class", &className), B_OK);
        EXPECT_STREQ(className, "MIMEHandlerCommandActuator");
        EXPECT_EQ(TypeIn(archive), row.type);
        std::unique_ptr<CommandActuator> rebuilt = Instantiate(archive);
        ASSERT_NE(dynamic_cast<MIMEHandlerCommandActuator*>(rebuilt.get()), nullptr);
        EXPECT_EQ(ArchiveOf(*rebuilt), archive);
    }

    BMessage typeless;
    typeless.AddString("class", "MIMEHandlerCommandActuator");
    EXPECT_EQ(TypeIn(ArchiveOf(*Instantiate(typeless))), "");
}

TEST_F(MIMEHandlerCommandActuatorTest, KeyDownAsksForTheLaunchAndEveryEventIsSwallowed) {
    auto actuator =
        FromWords<MIMEHandlerCommandActuator>({"*LaunchHandler", PrivateDesktop::kDocumentType});
    for (uint32 what : {B_KEY_DOWN, B_UNMAPPED_KEY_DOWN})
        EXPECT_EQ(SynchronousPhase(*actuator, what), reinterpret_cast<void*>(1)) << what;
    for (uint32 what : {B_KEY_UP, B_UNMAPPED_KEY_UP})
        EXPECT_EQ(SynchronousPhase(*actuator, what), nullptr) << what;
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 0u);
}

TEST_F(MIMEHandlerCommandActuatorTest, StartsThePreferredApplicationUnlessItRuns) {
    const std::string record = fDesktop.NextRecord();
    Press(
        *FromWords<MIMEHandlerCommandActuator>({"*LaunchHandler", PrivateDesktop::kDocumentType}));
    EXPECT_EQ(PrivateDesktop::Received(record), Args{"--open"});
    EXPECT_EQ(TakeAlerts(), std::vector<ShownAlert>{});

    // An application that runs under the type as its signature is left
    // alone, and that is no failure.
    const port_id port = create_port(1, "signature");
    ASSERT_EQ(BPrivate::RegisterApplication(PrivateDesktop::kDocumentType, port), B_OK);
    const std::string unused = fDesktop.NextRecord();
    Press(
        *FromWords<MIMEHandlerCommandActuator>({"*LaunchHandler", PrivateDesktop::kDocumentType}));
    EXPECT_EQ(TakeAlerts(), std::vector<ShownAlert>{});
    EXPECT_FALSE(PrivateDesktop::Received(unused, std::chrono::milliseconds(300)).has_value());
    BPrivate::UnregisterApplication(PrivateDesktop::kDocumentType, port);
    delete_port(port);
}

TEST_F(MIMEHandlerCommandActuatorTest, ATypeWithoutHandlerShowsItsAlert) {
    for (const std::string type : {"application/x-velnor-none", ""}) {
        Press(*FromWords<MIMEHandlerCommandActuator>({"*LaunchHandler", type}));
        EXPECT_EQ(TakeAlerts(),
                  (std::vector<ShownAlert>{
                      {"Velnor MIME Launcher Error",
                       "Can't launch handler for " + type +
                           ", no such MIME type exists.  Please check your Velnor settings.",
                       {"Okay"}}}));
    }
}

} // namespace
