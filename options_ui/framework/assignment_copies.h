// The working copies of the button and key tables for their option pages:
// whole tables in heap blocks taken at program start, restored by Cancel, compared after.
#pragma once

// Set by the pages when a line read from the file is to go (a deletion that
// leaves the table looking as it was read).
extern int ButtonsPageChanged;
extern int KeysPageChanged;

void CopyButtonTable();
void RestoreButtonTable();
// true when the table differs from its copy.
bool ButtonTableChanged();
void CopyKeyTable();
void RestoreKeyTable();
bool KeyTableChanged();
