#include <BitFieldTesters.h>

#include <InterfaceDefs.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// NotFieldTester has two pointer constructors; this picks the slave one.
BitFieldTester* const kNoSlave = nullptr;

class TestersTest : public ::testing::Test {
protected:
    TestersTest() { RegisterBitFieldTesters(); }
};

// A slave that answers as told, counting the questions and its own deletion.
class CountingTester : public BitFieldTester {
public:
    CountingTester(bool answer, int* asked, int* deleted)
        : fAnswer(answer), fAsked(asked), fDeleted(deleted) {}
    ~CountingTester() override { ++*fDeleted; }
    bool isMatching(uint32) override {
        ++*fAsked;
        return fAnswer;
    }

private:
    bool fAnswer;
    int* fAsked;
    int* fDeleted;
};

// An archivable class that is not a tester, for slaves of the wrong kind.
int gForeignDeleted = 0;
class ForeignArchivable : public BArchivable {
public:
    explicit ForeignArchivable(BMessage* archive) : BArchivable(archive) {}
    ~ForeignArchivable() override { gForeignDeleted++; }
    static BArchivable* Instantiate(BMessage* archive) {
        return validate_instantiation(archive, "ForeignArchivable") ? new ForeignArchivable(archive)
                                                                    : nullptr;
    }
};

BMessage ArchiveOf(const BitFieldTester& tester, bool deep = true) {
    BMessage archive;
    EXPECT_EQ(tester.Archive(&archive, deep), B_OK);
    return archive;
}

std::unique_ptr<BitFieldTester> Rebuild(const BitFieldTester& tester, bool deep = true) {
    BMessage archive = ArchiveOf(tester, deep);
    BArchivable* object = instantiate_object(&archive);
    BitFieldTester* rebuilt = dynamic_cast<BitFieldTester*>(object);
    EXPECT_NE(rebuilt, nullptr);
    if (rebuilt == nullptr)
        delete object;
    return std::unique_ptr<BitFieldTester>(rebuilt);
}

BMessage ArchiveNamed(const char* className) {
    BMessage archive;
    archive.AddString("class", className);
    return archive;
}

// Builds an object from the archive and returns what it printed.
std::string PrintedWhileInstantiating(BMessage* archive, std::unique_ptr<BArchivable>* object) {
    ::testing::internal::CaptureStdout();
    object->reset(instantiate_object(archive));
    return ::testing::internal::GetCapturedStdout();
}

std::unique_ptr<BitFieldTester> HasBits(uint32 required, uint32 forbidden) {
    return std::make_unique<HasBitsFieldTester>(required, forbidden);
}

std::unique_ptr<BitFieldTester> MinMatch(int32 minimum, const std::vector<bool>& slaveAnswers) {
    auto tester = std::make_unique<MinMatchFieldTester>(minimum, true);
    for (bool answer : slaveAnswers)
        tester->AddSlave(new ConstantFieldTester(answer));
    return tester;
}

struct MatchCase {
    const char* description;
    std::unique_ptr<BitFieldTester> (*make)();
    uint32 modifiers;
    bool expected;
};

const MatchCase kMatchCases[] = {
    {"constant true", [] { return std::unique_ptr<BitFieldTester>(new ConstantFieldTester(true)); },
     0xffffffff, true},
    {"constant false",
     [] { return std::unique_ptr<BitFieldTester>(new ConstantFieldTester(false)); }, 0, false},
    {"no bits asked, none set", [] { return HasBits(0, 0); }, 0, true},
    {"no bits asked, all set", [] { return HasBits(0, 0); }, 0xffffffff, true},
    {"bit required and forbidden, clear", [] { return HasBits(0x1, 0x1); }, 0, false},
    {"bit required and forbidden, set", [] { return HasBits(0x1, 0x1); }, 0x1, false},
    {"required present", [] { return HasBits(0x6, 0x1); }, 0x6, true},
    {"required present, other bits", [] { return HasBits(0x6, 0x1); }, 0x1406, true},
    {"required partly missing", [] { return HasBits(0x6, 0x1); }, 0x4, false},
    {"forbidden present", [] { return HasBits(0x6, 0x1); }, 0x7, false},
    {"only forbidden bits, none set", [] { return HasBits(0x6, 0x1); }, 0x1, false},
    {"top bit required", [] { return HasBits(0x80000000, 0); }, 0x80000000, true},
    {"top bit forbidden", [] { return HasBits(0, 0x80000000); }, 0x80000001, false},
    {"not of false",
     [] {
         return std::unique_ptr<BitFieldTester>(new NotFieldTester(new ConstantFieldTester(false)));
     },
     0, true},
    {"not of a matching condition",
     [] {
         return std::unique_ptr<BitFieldTester>(
             new NotFieldTester(new HasBitsFieldTester(B_SHIFT_KEY, 0)));
     },
     B_SHIFT_KEY | B_LEFT_SHIFT_KEY, false},
    {"min 0, no slaves", [] { return MinMatch(0, {}); }, 0, true},
    {"min 0, no slave agrees",
     [] {
         return MinMatch(0, {false, false});
     },
     0, false},
    {"min 0, one slave agrees",
     [] {
         return MinMatch(0, {false, true});
     },
     0, true},
    {"min -1, no slaves", [] { return MinMatch(-1, {}); }, 0, false},
    {"min -1, one slave agrees", [] { return MinMatch(-1, {true}); }, 0, true},
    {"min 1 is an or",
     [] {
         return MinMatch(1, {false, false, true});
     },
     0, true},
    {"min 3 of 3 is an and, one disagrees",
     [] {
         return MinMatch(3, {true, false, true});
     },
     0, false},
    {"min 3 of 3 is an and, all agree",
     [] {
         return MinMatch(3, {true, true, true});
     },
     0, true},
    {"min above the slave count",
     [] {
         return MinMatch(3, {true, true});
     },
     0, false},
};

TEST_F(TestersTest, AnswersEdgeCasesBeforeAndAfterArchiving) {
    for (const MatchCase& row : kMatchCases) {
        SCOPED_TRACE(row.description);
        std::unique_ptr<BitFieldTester> tester = row.make();
        EXPECT_EQ(tester->isMatching(row.modifiers), row.expected);
        std::unique_ptr<BitFieldTester> rebuilt = Rebuild(*tester);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->isMatching(row.modifiers), row.expected);
    }
}

TEST_F(TestersTest, NotWithoutSlaveAnswersFalse) {
    NotFieldTester tester(kNoSlave);
    EXPECT_FALSE(tester.isMatching(0));
    EXPECT_FALSE(tester.isMatching(0xffffffff));
}

// Modifier words covering single bits, the left/right pairs, none and all.
std::vector<uint32> RepresentativeWords() {
    std::vector<uint32> words = {0, 0xffffffff, 0x7fffffff, 0x80000000};
    for (int bit = 0; bit < 32; bit++)
        words.push_back(1u << bit);
    for (uint32 word = 0; word < 0x100; word++)
        words.push_back(word | (word << 8));
    return words;
}

TEST_F(TestersTest, RebuiltTreeAnswersAsTheOriginalForEveryWord) {
    // "shift and command, no control, and not option" or "exactly caps lock".
    auto modifiers = std::make_unique<MinMatchFieldTester>(3, true);
    modifiers->AddSlave(new HasBitsFieldTester(B_SHIFT_KEY, 0));
    modifiers->AddSlave(new HasBitsFieldTester(B_COMMAND_KEY, B_CONTROL_KEY));
    modifiers->AddSlave(new NotFieldTester(new HasBitsFieldTester(B_OPTION_KEY, 0)));
    MinMatchFieldTester root(1, true);
    root.AddSlave(modifiers.release());
    root.AddSlave(new HasBitsFieldTester(B_CAPS_LOCK, ~static_cast<uint32>(B_CAPS_LOCK)));
    root.AddSlave(new MinMatchFieldTester(2, true));

    // The slaves are archived whether or not a deep archive was asked for.
    for (bool deep : {true, false}) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        std::unique_ptr<BitFieldTester> rebuilt = Rebuild(root, deep);
        ASSERT_NE(rebuilt, nullptr);
        int matches = 0;
        for (uint32 word : RepresentativeWords()) {
            ASSERT_EQ(rebuilt->isMatching(word), root.isMatching(word)) << std::hex << word;
            matches += root.isMatching(word) ? 1 : 0;
        }
        // The set must exercise both answers.
        EXPECT_GT(matches, 0);
        EXPECT_LT(matches, static_cast<int>(RepresentativeWords().size()));
    }
}

std::unique_ptr<BitFieldTester> AllOf(int32 minimum, std::vector<BitFieldTester*> slaves) {
    auto tester = std::make_unique<MinMatchFieldTester>(minimum, true);
    for (BitFieldTester* slave : slaves)
        tester->AddSlave(slave);
    return tester;
}

// What the counting slaves of the screen cases count; nobody reads it.
int gScreenAsked = 0;
int gScreenDeleted = 0;

struct ScreenCase {
    const char* description;
    std::unique_ptr<BitFieldTester> (*make)();
    uint32 required;
    uint32 forbidden;
    bool decides;
};

// What the map may skip asking the tester for: what is read off each
// tester, and, for every word, that a word turned away is one the tester
// refuses and that a deciding screen answers as the tester does.
TEST_F(TestersTest, AScreenTurnsAwayOnlyWordsTheTesterRefuses) {
    const ScreenCase cases[] = {
        {"bits", [] { return HasBits(0x6, 0x1); }, 0x6, 0x1, true},
        {"true", [] { return std::unique_ptr<BitFieldTester>(new ConstantFieldTester(true)); }, 0,
         0, true},
        {"false", [] { return std::unique_ptr<BitFieldTester>(new ConstantFieldTester(false)); },
         0x1, 0x1, true},
        {"all of bits",
         [] {
             return AllOf(2, {new HasBitsFieldTester(B_SHIFT_KEY, 0),
                              new HasBitsFieldTester(B_COMMAND_KEY, B_CONTROL_KEY)});
         },
         B_SHIFT_KEY | B_COMMAND_KEY, B_CONTROL_KEY, true},
        {"all of bits and a negation",
         [] {
             return AllOf(2, {new HasBitsFieldTester(B_SHIFT_KEY, 0),
                              new NotFieldTester(new HasBitsFieldTester(B_OPTION_KEY, 0))});
         },
         B_SHIFT_KEY, 0, false},
        {"all of bits and another kind",
         [] {
             return AllOf(2, {new HasBitsFieldTester(B_SHIFT_KEY, B_OPTION_KEY),
                              new CountingTester(true, &gScreenAsked, &gScreenDeleted)});
         },
         B_SHIFT_KEY, B_OPTION_KEY, false},
        {"all of bits and an empty slot",
         [] {
             return AllOf(2, {new HasBitsFieldTester(B_SHIFT_KEY, 0), nullptr});
         },
         B_SHIFT_KEY, 0, false},
        {"all of bits within all of bits",
         [] {
             return AllOf(2, {new HasBitsFieldTester(B_SHIFT_KEY, 0),
                              AllOf(1, {new HasBitsFieldTester(0, B_CONTROL_KEY)}).release()});
         },
         B_SHIFT_KEY, B_CONTROL_KEY, true},
        {"more than all", [] { return AllOf(3, {new HasBitsFieldTester(B_SHIFT_KEY, 0)}); },
         B_SHIFT_KEY, 0, false},
        {"one of bits",
         [] {
             return AllOf(1, {new HasBitsFieldTester(B_SHIFT_KEY, 0),
                              new HasBitsFieldTester(B_COMMAND_KEY, 0)});
         },
         0, 0, false},
        {"none of no slaves", [] { return AllOf(0, {}); }, 0, 0, false},
        {"negation", [] { return std::unique_ptr<BitFieldTester>(new NotFieldTester(kNoSlave)); },
         0, 0, false},
        {"another kind",
         [] {
             return std::unique_ptr<BitFieldTester>(
                 new CountingTester(false, &gScreenAsked, &gScreenDeleted));
         },
         0, 0, false},
    };
    std::vector<std::pair<std::string, std::unique_ptr<BitFieldTester>>> testers;
    for (const ScreenCase& row : cases) {
        SCOPED_TRACE(row.description);
        std::unique_ptr<BitFieldTester> tester = row.make();
        const ModifierScreen screen = ScreenOf(*tester);
        EXPECT_EQ(screen.required, row.required);
        EXPECT_EQ(screen.forbidden, row.forbidden);
        EXPECT_EQ(screen.decides, row.decides);
        testers.emplace_back(row.description, std::move(tester));
    }
    for (const MatchCase& row : kMatchCases)
        testers.emplace_back(row.description, row.make());
    for (auto& [description, tester] : testers) {
        SCOPED_TRACE(description);
        const ModifierScreen screen = ScreenOf(*tester);
        for (uint32 word : RepresentativeWords()) {
            const bool matches = tester->isMatching(word);
            if (!screen.Passes(word)) {
                ASSERT_FALSE(matches) << std::hex << word;
            }
            if (screen.decides) {
                ASSERT_EQ(screen.Passes(word), matches) << std::hex << word;
            }
        }
    }
}

// The names of an archive's fields, in the order they were added.
std::vector<std::string> FieldNames(const BMessage& archive) {
    std::vector<std::string> names;
    const char* name = nullptr;
    type_code type = 0;
    for (int32 i = 0; archive.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++)
        names.push_back(name);
    return names;
}

TEST_F(TestersTest, ArchivesAddTheClassFirstThenTheirFieldsInOrder) {
    const ConstantFieldTester constant(true);
    const HasBitsFieldTester hasBits(0x6, 0x1);
    const NotFieldTester negation(new ConstantFieldTester(false));
    MinMatchFieldTester minMatch(1, true);
    minMatch.AddSlave(new ConstantFieldTester(true));
    minMatch.AddSlave(new HasBitsFieldTester(B_SHIFT_KEY, 0));
    const struct {
        const BitFieldTester* tester;
        std::vector<std::string> names;
    } kCases[] = {
        {&constant, {"class", "ctRes"}},
        {&hasBits, {"class", "rqBits", "fbBits"}},
        {&negation, {"class", "nSlave"}},
        {&minMatch, {"class", "mSlave", "mMin"}},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.names[1]);
        EXPECT_EQ(FieldNames(ArchiveOf(*row.tester)), row.names);
    }
}

TEST_F(TestersTest, ArchivesCarryClassAndFields) {
    BMessage hasBits = ArchiveOf(HasBitsFieldTester(0x80000006, 0x1));
    const char* className = nullptr;
    int32 bits = 0;
    ASSERT_EQ(hasBits.FindString("class", &className), B_OK);
    EXPECT_STREQ(className, "HasBitsFieldTester");
    ASSERT_EQ(hasBits.FindInt32("rqBits", &bits), B_OK);
    EXPECT_EQ(static_cast<uint32>(bits), 0x80000006u);
    ASSERT_EQ(hasBits.FindInt32("fbBits", &bits), B_OK);
    EXPECT_EQ(bits, 0x1);

    BMessage constant = ArchiveOf(ConstantFieldTester(true));
    bool answer = false;
    ASSERT_EQ(constant.FindBool("ctRes", &answer), B_OK);
    EXPECT_TRUE(answer);

    MinMatchFieldTester minMatch(-2, true);
    minMatch.AddSlave(new ConstantFieldTester(true));
    minMatch.AddSlave(new NotFieldTester(new ConstantFieldTester(true)));
    BMessage archive = ArchiveOf(minMatch);
    int32 minimum = 0;
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(archive.FindInt32("mMin", &minimum), B_OK);
    EXPECT_EQ(minimum, -2);
    ASSERT_EQ(archive.GetInfo("mSlave", &type, &count), B_OK);
    EXPECT_EQ(count, 2);
    BMessage second;
    ASSERT_EQ(archive.FindMessage("mSlave", 1, &second), B_OK);
    ASSERT_EQ(second.FindString("class", &className), B_OK);
    EXPECT_STREQ(className, "NotFieldTester");
    EXPECT_TRUE(second.HasData("nSlave", B_MESSAGE_TYPE));
}

TEST_F(TestersTest, NotWithoutSlaveRefusesToArchiveAndWritesNothing) {
    NotFieldTester tester(kNoSlave);
    BMessage target('abcd');
    target.AddInt32("kept", 7);
    const BMessage before = target;
    EXPECT_EQ(tester.Archive(&target, true), B_ERROR);
    EXPECT_EQ(target, before);
    EXPECT_FALSE(target.HasData("class", B_STRING_TYPE));
}

TEST_F(TestersTest, FailingSlavesDecideTheArchiveStatus) {
    // A NOT over a NOT without slave: the inner failure is returned, and the
    // slave's (empty) archive is still added.
    NotFieldTester notOfBroken(new NotFieldTester(kNoSlave));
    BMessage notArchive;
    EXPECT_EQ(notOfBroken.Archive(&notArchive, true), B_ERROR);
    BMessage slaveArchive('xxxx');
    ASSERT_EQ(notArchive.FindMessage("nSlave", &slaveArchive), B_OK);
    EXPECT_TRUE(slaveArchive.IsEmpty());

    // The min-match stops at the failing slave: earlier slaves stay, no "mMin".
    MinMatchFieldTester minMatch(1, true);
    minMatch.AddSlave(new ConstantFieldTester(true));
    minMatch.AddSlave(new NotFieldTester(kNoSlave));
    minMatch.AddSlave(new ConstantFieldTester(false));
    BMessage minArchive;
    EXPECT_EQ(minMatch.Archive(&minArchive, true), B_ERROR);
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(minArchive.GetInfo("mSlave", &type, &count), B_OK);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(minArchive.HasData("mMin", B_INT32_TYPE));
}

TEST_F(TestersTest, ATreeTooDeepForAMessageRefusesToArchive) {
    using Wrap = BitFieldTester* (*)(BitFieldTester*);
    const struct {
        const char* what;
        Wrap wrap;
    } cases[] = {
        {"not", [](BitFieldTester* slave) -> BitFieldTester* { return new NotFieldTester(slave); }},
        {"min-match",
         [](BitFieldTester* slave) -> BitFieldTester* {
             auto* tester = new MinMatchFieldTester(1, true);
             tester->AddSlave(slave);
             return tester;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int depth : {8, 100}) {
            std::unique_ptr<BitFieldTester> tree(new ConstantFieldTester(true));
            for (int i = 0; i < depth; i++)
                tree.reset(c.wrap(tree.release()));
            BMessage archive;
            status_t status = tree->Archive(&archive, true);
            if (depth == 8) {
                EXPECT_EQ(status, B_OK);
                EXPECT_TRUE(Rebuild(*tree)->isMatching(0));
            } else {
                EXPECT_NE(status, B_OK);
            }
        }
    }
}

struct PrintedCase {
    const char* description;
    BMessage (*archive)();
    const char* printed;
    bool answerForZero;
};

BMessage WithSlave(const char* className, const char* field, const BMessage& slave) {
    BMessage archive = ArchiveNamed(className);
    archive.AddMessage(field, &slave);
    return archive;
}

const PrintedCase kPrintedCases[] = {
    {"constant without ctRes", [] { return ArchiveNamed("ConstantFieldTester"); },
     "ConstantFieldTester: Error, no ctRes!\n", false},
    {"has-bits without either mask", [] { return ArchiveNamed("HasBitsFieldTester"); },
     "HasBitsFieldTester: Error, no rqBits!\nHasBitsFieldTester: Error, no fbBits!\n", true},
    {"has-bits without forbidden bits",
     [] {
         BMessage archive = ArchiveNamed("HasBitsFieldTester");
         archive.AddInt32("rqBits", 0x2);
         return archive;
     },
     "HasBitsFieldTester: Error, no fbBits!\n", false},
    {"not without nSlave", [] { return ArchiveNamed("NotFieldTester"); },
     "NotFieldTester: Couldn't unarchive NotFieldTester slave!\n", false},
    {"not with an unknown slave class",
     [] { return WithSlave("NotFieldTester", "nSlave", ArchiveNamed("NoSuchTester")); },
     "NotFieldTester:  instantiate_object returned NULL!\n", false},
    {"not with a slave that is no tester",
     [] { return WithSlave("NotFieldTester", "nSlave", ArchiveNamed("ForeignArchivable")); },
     "NotFieldTester: Error casting slaveObj to BitFieldTester!\n", false},
    {"min-match without mMin", [] { return ArchiveNamed("MinMatchFieldTester"); },
     "MinMatchFieldTester: Error getting mMin!\n", true},
    {"min-match with a slave that is no tester",
     [] {
         BMessage archive =
             WithSlave("MinMatchFieldTester", "mSlave", ArchiveNamed("ForeignArchivable"));
         archive.AddInt32("mMin", 0);
         return archive;
     },
     "MinMatchFieldTester: Error casting slaveObj to BitFieldTester!\n", true},
};

TEST_F(TestersTest, UnusableArchivesPrintOneLineEachAndStillBuild) {
    BPrivate::RegisterArchivableClass("ForeignArchivable", ForeignArchivable::Instantiate);
    for (const PrintedCase& row : kPrintedCases) {
        SCOPED_TRACE(row.description);
        BMessage archive = row.archive();
        const int foreignDeletedBefore = gForeignDeleted;
        std::unique_ptr<BArchivable> object;
        EXPECT_EQ(PrintedWhileInstantiating(&archive, &object), row.printed);
        BitFieldTester* tester = dynamic_cast<BitFieldTester*>(object.get());
        ASSERT_NE(tester, nullptr);
        EXPECT_EQ(tester->isMatching(0), row.answerForZero);
        // A slave of the wrong kind is deleted at once, not kept.
        if (std::string(row.printed).find("casting") != std::string::npos) {
            EXPECT_EQ(gForeignDeleted, foreignDeletedBefore + 1);
        }
    }
}

TEST_F(TestersTest, MinMatchSkipsASlaveThatCannotBeRebuilt) {
    BMessage archive = ArchiveNamed("MinMatchFieldTester");
    BMessage first = ArchiveOf(HasBitsFieldTester(B_SHIFT_KEY, 0));
    BMessage unknown = ArchiveNamed("NoSuchTester");
    BMessage third = ArchiveOf(HasBitsFieldTester(B_CONTROL_KEY, 0));
    archive.AddMessage("mSlave", &first);
    archive.AddMessage("mSlave", &unknown);
    archive.AddMessage("mSlave", &third);
    archive.AddInt32("mMin", 2);

    std::unique_ptr<BArchivable> object;
    EXPECT_EQ(PrintedWhileInstantiating(&archive, &object),
              "MinMatchFieldTester:  instantiate_object returned NULL!\n");
    auto* tester = dynamic_cast<MinMatchFieldTester*>(object.get());
    ASSERT_NE(tester, nullptr);
    EXPECT_TRUE(tester->isMatching(B_SHIFT_KEY | B_CONTROL_KEY));
    EXPECT_FALSE(tester->isMatching(B_SHIFT_KEY));

    BMessage again = ArchiveOf(*tester);
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(again.GetInfo("mSlave", &type, &count), B_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(TestersTest, InstantiateRefusesAnotherClassSilently) {
    BMessage archive = ArchiveOf(ConstantFieldTester(true));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(HasBitsFieldTester::Instantiate(&archive), nullptr);
    EXPECT_EQ(NotFieldTester::Instantiate(&archive), nullptr);
    EXPECT_EQ(MinMatchFieldTester::Instantiate(&archive), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    BMessage base = ArchiveNamed("BitFieldTester");
    EXPECT_EQ(instantiate_object(&base), nullptr);
}

TEST_F(TestersTest, MinMatchStopsAskingOnceTheMinimumIsReached) {
    int asked = 0;
    int deleted = 0;
    MinMatchFieldTester tester(2, true);
    tester.AddSlave(new ConstantFieldTester(true));
    tester.AddSlave(new ConstantFieldTester(true));
    tester.AddSlave(new CountingTester(true, &asked, &deleted));
    EXPECT_TRUE(tester.isMatching(0));
    EXPECT_EQ(asked, 0);

    // Below the minimum every slave is asked.
    MinMatchFieldTester unreached(3, true);
    unreached.AddSlave(new ConstantFieldTester(false));
    unreached.AddSlave(new CountingTester(false, &asked, &deleted));
    EXPECT_FALSE(unreached.isMatching(0));
    EXPECT_EQ(asked, 1);
}

TEST_F(TestersTest, MinMatchDeletesSlavesOnlyWhenItOwnsThem) {
    int asked = 0;
    int deleted = 0;
    CountingTester kept(true, &asked, &deleted);
    {
        MinMatchFieldTester borrowing(1, false);
        borrowing.AddSlave(&kept);
        borrowing.AddSlave(nullptr);
        EXPECT_TRUE(borrowing.isMatching(0));
    }
    EXPECT_EQ(deleted, 0);
    {
        MinMatchFieldTester owning(1, true);
        owning.AddSlave(new CountingTester(false, &asked, &deleted));
        owning.AddSlave(nullptr);
        owning.AddSlave(new CountingTester(false, &asked, &deleted));
        EXPECT_FALSE(owning.isMatching(0));
    }
    EXPECT_EQ(deleted, 2);
    { NotFieldTester negation(new CountingTester(false, &asked, &deleted)); }
    EXPECT_EQ(deleted, 3);
}

} // namespace
