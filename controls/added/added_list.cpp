#include "controls/added/added_list.h"

const char* AddedControlName(uint32_t number) {
    if (!number) return nullptr;
    for (int32_t i = 0; i < AddedControlCount; i++)
        if (AddedControlList[i].number == number) return AddedControlList[i].name;
    return nullptr;
}
