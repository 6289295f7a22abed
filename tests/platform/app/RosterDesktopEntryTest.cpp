#include <DesktopEntry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(RosterDesktopEntryTest, ReadsTheDesktopEntryGroupOnly) {
    const auto entry = BPrivate::ParseDesktopEntry("# comment\n"
                                                   "[Other Group]\nExec=wrong\n"
                                                   "[Desktop Entry]\n"
                                                   "Type = Application\n"
                                                   "Exec[de]=localised\n"
                                                   "Exec=editor\\s--new %F\n"
                                                   "Hidden=false\n"
                                                   "[Desktop Action x]\nExec=action\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->exec, "editor --new %F");
    EXPECT_FALSE(entry->hidden);

    EXPECT_TRUE(BPrivate::ParseDesktopEntry("[Desktop Entry]\nHidden=true\n")->hidden);
    EXPECT_FALSE(BPrivate::ParseDesktopEntry("Exec=x\n").has_value());
}

TEST(RosterDesktopEntryTest, SplitsExecLinesWithoutAShell) {
    const struct {
        const char* exec;
        Words words;
    } rows[] = {
        {"prog a  b", {"prog", "a", "b"}},
        {"\"/opt/my app/run\" --x", {"/opt/my app/run", "--x"}},
        {"prog \"a \\\"q\\\" \\$HOME \\` \\\\ z\"", {"prog", "a \"q\" $HOME ` \\ z"}},
        {"prog \"\"", {"prog", ""}},
        {"prog $(rm -rf x);y", {"prog", "$(rm", "-rf", "x);y"}},
        {"prog \"un\\known\"", {"prog", "un\\known"}},
    };
    for (const auto& row : rows) {
        const auto words = BPrivate::SplitExecLine(row.exec);
        ASSERT_TRUE(words.has_value()) << row.exec;
        EXPECT_EQ(*words, row.words) << row.exec;
    }
    EXPECT_FALSE(BPrivate::SplitExecLine("prog \"open").has_value());
    EXPECT_FALSE(BPrivate::SplitExecLine("   ").has_value());
}

TEST(RosterDesktopEntryTest, ExpandsFieldCodes) {
    const struct {
        Words words;
        const char* document;
        Words expanded;
    } rows[] = {
        {{"prog", "%f"}, "/a b/doc", {"prog", "/a b/doc"}},
        {{"prog", "%U", "%F", "%u"}, "/d", {"prog", "/d", "/d", "/d"}},
        {{"prog", "%f"}, nullptr, {"prog"}},
        {{"prog", "--file=%f"}, "/d", {"prog", "--file=/d"}},
        {{"prog", "100%%", "%i", "%c", "%k"}, "/d", {"prog", "100%"}},
        {{"prog", "%%f"}, "/d", {"prog", "%f"}},
        {{"prog", "x%"}, "/d", {"prog", "x%"}},
        {{"prog", "%f"}, "/100%% $x", {"prog", "/100%% $x"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BPrivate::ExpandFieldCodes(row.words, row.document), row.expanded);
}

} // namespace
