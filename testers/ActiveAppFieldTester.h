// A condition on the application whose window has the focus, for trees of
// modifier testers: it holds when the roster names one of its applications
// as the active one, whatever the modifier word. docs/focused-application.md
// tells how the roster knows.
#pragma once

#include "BitFieldTesters.h"

#include <string>
#include <vector>

class ActiveAppFieldTester : public BitFieldTester {
public:
    // The applications by the id the roster gives them (app_info's
    // signature), compared without regard to ASCII case. None never holds.
    explicit ActiveAppFieldTester(std::vector<std::string> apps);
    // Reads the strings of "apps"; prints a line when there are none. Asks
    // the roster once, so that its focus tracker starts on the thread that
    // loads the settings rather than on the one that delivers input.
    explicit ActiveAppFieldTester(BMessage* archive);
    ~ActiveAppFieldTester() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    // Reads the roster's last known answer: never waits, allocates nothing.
    // False while no application is known to have the focus.
    bool isMatching(uint32 modifiers) override;

    const std::vector<std::string>& Apps() const { return fApps; }

    static BArchivable* Instantiate(BMessage* archive);

private:
    std::vector<std::string> fApps;
};
