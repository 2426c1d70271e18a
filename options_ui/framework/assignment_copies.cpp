#include "options_ui/framework/assignment_copies.h"

#include <cstdlib>
#include <cstring>

#include "controls/buttons/button_table.h"
#include "controls/keys/key_table.h"

int ButtonsPageChanged;
int KeysPageChanged;

namespace {

// Taken before the program starts its work and kept for its life: the tables
// are large, and a page must never open to find no room for its copy.
template <typename T>
T* Block() {
    return static_cast<T*>(calloc(1, sizeof(T)));
}
ButtonTableData* const ButtonCopy = Block<ButtonTableData>();
KeyTableData* const KeyCopy = Block<KeyTableData>();

// The entries in use and the counts: what lies past the count (the scratch
// entries, leftovers of a compaction) is no setting.
template <typename T>
bool TableChanged(const T& a, const T* b) {
    if (!b) return true;
    if (a.count != b->count || a.generalCount != b->generalCount || a.highestGeneral != b->highestGeneral ||
        a.highestSpecific != b->highestSpecific)
        return true;
    size_t most = sizeof a.entries / sizeof a.entries[0];
    size_t n = a.count < 0 ? 0 : static_cast<size_t>(a.count) < most ? static_cast<size_t>(a.count) : most;
    return memcmp(a.entries, b->entries, sizeof a.entries[0] * n) != 0;
}

}  // namespace

void CopyButtonTable() {
    if (ButtonCopy) memcpy(ButtonCopy, &ButtonTable, sizeof ButtonTable);
}

void RestoreButtonTable() {
    if (ButtonCopy) memcpy(&ButtonTable, ButtonCopy, sizeof ButtonTable);
}

bool ButtonTableChanged() { return TableChanged(ButtonTable, ButtonCopy); }

void CopyKeyTable() {
    if (KeyCopy) memcpy(KeyCopy, &KeyTable, sizeof KeyTable);
}

void RestoreKeyTable() {
    if (KeyCopy) memcpy(&KeyTable, KeyCopy, sizeof KeyTable);
}

bool KeyTableChanged() { return TableChanged(KeyTable, KeyCopy); }
