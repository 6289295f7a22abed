#include <Archivable.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace sample {

class Widget : public BArchivable {
public:
    Widget() = default;
    explicit Widget(BMessage* archive) : BArchivable(archive) { archive->FindInt32("size", &size); }
    status_t Archive(BMessage* into, bool deep) const override {
        status_t status = BArchivable::Archive(into, deep);
        if (status == B_OK)
            status = into->AddInt32("size", size);
        return status;
    }
    static BArchivable* Instantiate(BMessage* archive) {
        if (!validate_instantiation(archive, "sample::Widget"))
            return nullptr;
        return new Widget(archive);
    }
    int32 size = 0;
};

} // namespace sample

namespace {

class Plain : public BArchivable {};

TEST(ArchivableTest, ArchiveNamesTheDynamicClass) {
    sample::Widget widget;
    const BArchivable& asBase = widget;
    EXPECT_EQ(asBase.ClassName(), "sample::Widget");
    BMessage archive;
    ASSERT_EQ(asBase.Archive(&archive, true), B_OK);
    const char* name = nullptr;
    ASSERT_EQ(archive.FindString("class", &name), B_OK);
    EXPECT_STREQ(name, "sample::Widget");

    Plain plain;
    EXPECT_EQ(plain.ClassName(), "(anonymous namespace)::Plain");
    EXPECT_EQ(plain.Perform(0, nullptr), B_ERROR);
    EXPECT_EQ(plain.Archive(nullptr), B_BAD_VALUE);
}

TEST(ArchivableTest, ValidateInstantiationTable) {
    BMessage right, wrong, missing, wrongType;
    right.AddString("class", "sample::Widget");
    wrong.AddString("class", "sample::Gadget");
    wrongType.AddInt32("class", 1);
    EXPECT_TRUE(validate_instantiation(&right, "sample::Widget"));
    EXPECT_FALSE(validate_instantiation(&right, "sample::Widge"));
    EXPECT_FALSE(validate_instantiation(&wrong, "sample::Widget"));
    EXPECT_FALSE(validate_instantiation(&missing, "sample::Widget"));
    EXPECT_FALSE(validate_instantiation(&wrongType, "sample::Widget"));
    EXPECT_FALSE(validate_instantiation(nullptr, "sample::Widget"));
    EXPECT_FALSE(validate_instantiation(&right, nullptr));
}

TEST(ArchivableTest, InstantiateObjectThroughTheRegistry) {
    BPrivate::RegisterArchivableClass("sample::Widget", sample::Widget::Instantiate);
    EXPECT_EQ(BPrivate::FindInstantiationFunc("sample::Widget"), &sample::Widget::Instantiate);
    EXPECT_EQ(BPrivate::FindInstantiationFunc("nobody"), nullptr);

    sample::Widget widget;
    widget.size = 42;
    BMessage archive;
    ASSERT_EQ(widget.Archive(&archive, true), B_OK);
    BArchivable* object = instantiate_object(&archive);
    auto* copy = dynamic_cast<sample::Widget*>(object);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->size, 42);
    delete object;

    BMessage unknown, missing;
    unknown.AddString("class", "sample::Unknown");
    missing.AddInt32("size", 1);
    EXPECT_EQ(instantiate_object(&unknown), nullptr);
    EXPECT_EQ(instantiate_object(&missing), nullptr);
    EXPECT_EQ(instantiate_object(nullptr), nullptr);
}

BArchivable* MakeNothing(BMessage*) {
    return nullptr;
}

TEST(ArchivableTest, RegistryIsSafeAcrossThreads) {
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &found] {
            for (int i = 0; i < 200; i++) {
                std::string name = "class" + std::to_string(t) + "_" + std::to_string(i);
                BPrivate::RegisterArchivableClass(name.c_str(), MakeNothing);
                if (BPrivate::FindInstantiationFunc(name.c_str()) == MakeNothing)
                    found++;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), 800);
}

} // namespace
