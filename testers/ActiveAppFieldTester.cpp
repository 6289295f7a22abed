#include "ActiveAppFieldTester.h"

#include <Message.h>
#include <Roster.h>

#include <cstdio>
#include <strings.h>

ActiveAppFieldTester::ActiveAppFieldTester(std::vector<std::string> apps)
    : fApps(std::move(apps)) {}

ActiveAppFieldTester::ActiveAppFieldTester(BMessage* archive) : BitFieldTester(archive) {
    const char* app = nullptr;
    for (int32 i = 0; archive->FindString("apps", i, &app) == B_OK; i++)
        fApps.emplace_back(app);
    if (fApps.empty())
        printf("ActiveAppFieldTester: Error, no apps!\n");
    app_info info;
    be_roster->GetActiveAppInfo(&info);
}

ActiveAppFieldTester::~ActiveAppFieldTester() = default;

status_t ActiveAppFieldTester::Archive(BMessage* into, bool deep) const {
    status_t status = BitFieldTester::Archive(into, deep);
    for (const std::string& app : fApps)
        into->AddString("apps", app.c_str());
    return status;
}

bool ActiveAppFieldTester::isMatching(uint32) {
    app_info info;
    if (be_roster->GetActiveAppInfo(&info) != B_OK)
        return false;
    for (const std::string& app : fApps)
        if (strcasecmp(app.c_str(), info.signature) == 0)
            return true;
    return false;
}

BArchivable* ActiveAppFieldTester::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "ActiveAppFieldTester"))
        return NULL;
    return new ActiveAppFieldTester(archive);
}
