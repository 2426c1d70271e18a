// [Auto]: macro and plug-in commands run once the simulator link is ready for
// an aircraft, first the general section, then its aircraft- or profile-specific form.
#pragma once

// name null: [Auto]; otherwise the specific section for that aircraft or profile.
void RunAutoSection(const char* name);
