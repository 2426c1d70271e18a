#include "options_ui/framework/assignment_copies.h"

#include <cstdlib>
#include <cstring>

#include "controls/buttons/button_table.h"
#include "controls/keys/key_table.h"

int ButtonsPageChanged;
int KeysPageChanged;

namespace {

// Taken at the first opening and kept for the program's life: the tables are
// large, and a failed allocation later must not cost the user his edits.
ButtonTableData* ButtonCopy;
KeyTableData* KeyCopy;

template <typename T>
T* Block(T*& block) {
    if (!block) block = static_cast<T*>(calloc(1, sizeof(T)));
    return block;
}

}  // namespace

void CopyButtonTable() {
    if (Block(ButtonCopy)) memcpy(ButtonCopy, &ButtonTable, sizeof ButtonTable);
}

void RestoreButtonTable() {
    if (ButtonCopy) memcpy(&ButtonTable, ButtonCopy, sizeof ButtonTable);
}

// The entries in use and the counts: what lies past the count (the scratch
// entries, leftovers of a compaction) is no setting.
bool ButtonTableChanged() {
    const ButtonTableData &a = ButtonTable, *b = ButtonCopy;
    if (!b) return true;
    if (a.count != b->count || a.generalCount != b->generalCount || a.highestGeneral != b->highestGeneral ||
        a.highestSpecific != b->highestSpecific)
        return true;
    int n = a.count < ButtonEntriesLoaded ? a.count : ButtonEntriesLoaded;
    return memcmp(a.entries, b->entries, sizeof(ButtonEntry) * static_cast<size_t>(n > 0 ? n : 0)) != 0;
}

void CopyKeyTable() {
    if (Block(KeyCopy)) memcpy(KeyCopy, &KeyTable, sizeof KeyTable);
}

void RestoreKeyTable() {
    if (KeyCopy) memcpy(&KeyTable, KeyCopy, sizeof KeyTable);
}

bool KeyTableChanged() {
    const KeyTableData &a = KeyTable, *b = KeyCopy;
    if (!b) return true;
    if (a.count != b->count || a.generalCount != b->generalCount || a.highestGeneral != b->highestGeneral ||
        a.highestSpecific != b->highestSpecific)
        return true;
    int n = a.count < KeyTableSize ? a.count : KeyTableSize;
    return memcmp(a.entries, b->entries, sizeof(KeyEntry) * static_cast<size_t>(n > 0 ? n : 0)) != 0;
}
