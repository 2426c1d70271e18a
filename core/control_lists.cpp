#include "core/control_lists.h"

ControlRangeList DontLogTheseList;
ControlRangeList StopTheseList;
InputEventNameList DontLogTheseIEList;

bool ControlListHolds(const ControlRangeList& list, uint32_t control) {
    int n = list.count < ControlListSize ? list.count : ControlListSize;
    for (int i = 0; i < n; i++) {
        if (list.upper[i] == 0 ? control == list.lower[i] : list.lower[i] <= control && control <= list.upper[i])
            return true;
    }
    return false;
}
