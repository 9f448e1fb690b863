#pragma once
// Whether a badge may log in at a station running a variant: the person is in
// the roster, their qualification has not ended and takes the variant. The
// refusal in the operator's words, Chinese first. Pure.

#include <string>

#include "station/people/roster.h"

struct LoginCheck {
    bool ok = false;
    const Person* person = nullptr;  // the roster's; null for an unknown badge
    std::string words;               // why it was refused; empty when ok
};

// `today` is the station's local date: a qualification holds through its
// `until` day.
LoginCheck CheckLogin(const Roster& roster, const std::string& badge, const std::string& variant,
                      const CalendarDate& today);

// "王芳 (0004521987)": a person as the operator reads them.
std::string PersonWords(const Person& person);
