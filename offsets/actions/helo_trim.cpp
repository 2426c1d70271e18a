#include "offsets/actions/helo_trim.h"

#include "offsets/actions/action_common.h"

int ApplyHeloTrim;

namespace {

struct AxisData {
    uint16_t indicator;   // the simulator's own trim: the emulation acts only while it is 0
    uint16_t trim;        // the emulated trim value
    uint16_t axis;        // the axis offset
    const char* send;
};
const AxisData Axes[2] = {{0x0BC2, 0x0BBE, 0x0BB2, "AXIS_ELEVATOR_SET"},
                          {0x0C02, 0x0C06, 0x0BB6, "AXIS_AILERONS_SET"}};
int32_t RawValue[2];   // the last elevator and aileron before the trim

// Trim controls and how each moves the trim: a step, or the parameter.
constexpr int TakesParameter = 0;
struct TrimControl {
    const char* name;
    HeloAxis axis;
    int step;
};
const TrimControl TrimControls[] = {
    {"ELEV_TRIM_DN", HeloElevator, -48},          {"ELEV_TRIM_UP", HeloElevator, 48},
    {"ELEVATOR_TRIM_SET", HeloElevator, TakesParameter}, {"AXIS_ELEV_TRIM_SET", HeloElevator, TakesParameter},
    {"ROTOR_LATERAL_TRIM_INC", HeloAileron, 48},  {"AILERON_TRIM_LEFT", HeloAileron, 48},
    {"ROTOR_LATERAL_TRIM_DEC", HeloAileron, -48}, {"AILERON_TRIM_RIGHT", HeloAileron, -48},
    {"ROTOR_LATERAL_TRIM_SET", HeloAileron, TakesParameter},
};
constexpr uint32_t OwnAileronTrimAxis = 64002;   // the program's aileron-trim axis control

const TrimControl* FindTrimControl(uint32_t control) {
    for (const TrimControl& c : TrimControls)
        if (control && ControlNumber(c.name) == control) return &c;
    return nullptr;
}

bool Running(HeloAxis axis) {
    return ((ApplyHeloTrim >> axis) & 1) && PeekOffset<int16_t>(Axes[axis].indicator) == 0;
}

int32_t ClampTrim(int32_t v) { return v < -16383 ? -16383 : v > 16383 ? 16383 : v; }

void TrimEvent(HeloAxis axis, uint32_t control, int32_t parameter) {
    const AxisData& a = Axes[axis];
    const TrimControl* c = FindTrimControl(control);
    int32_t trim;
    if (c && c->axis == axis && c->step)
        trim = PeekOffset<int16_t>(a.trim) + c->step;
    else if ((c && c->axis == axis) || (axis == HeloAileron && control == OwnAileronTrimAxis))
        trim = parameter;
    else
        trim = PeekWriteImage<int16_t>(a.trim);
    trim = ClampTrim(trim);
    PokeOffset<int16_t>(a.trim, int16_t(trim));
    if (!Running(axis)) return;
    int32_t value = HeloTrimmedValue(RawValue[axis], trim);
    if (control == 1)
        PokeOffset<int16_t>(a.axis, int16_t(value));
    else
        SendNamed(a.send, value, true);
}

}  // namespace

int32_t HeloTrimmedValue(int32_t raw, int32_t trim) {
    int32_t v = raw - trim;
    if (v <= -16382) return -16382;
    if (v >= 16382) return 16382;
    return v >= 0 ? v + 1 : v - 1;
}

bool HeloTrimAxisValue(HeloAxis axis, int32_t* value) {
    if (!Running(axis)) return false;
    const AxisData& a = Axes[axis];
    RawValue[axis] = *value;
    int32_t trim = ClampTrim(PeekOffset<int16_t>(a.trim));
    PokeOffset<int16_t>(a.trim, int16_t(trim));
    *value = HeloTrimmedValue(*value, trim);
    return true;
}

void HeloTrimOffsetWrite(HeloAxis axis) {
    const AxisData& a = Axes[axis];
    int16_t trim = int16_t(ClampTrim(PeekWriteImage<int16_t>(a.trim)));
    // Both images: the write path copies the written bytes over the read image.
    PokeWriteImage<int16_t>(a.trim, trim);
    PokeOffset<int16_t>(a.trim, trim);
    if (Running(axis)) SendNamed(a.send, HeloTrimmedValue(RawValue[axis], trim), true);
}

void HeloElevatorTrimEvent(uint32_t control, int32_t parameter) { TrimEvent(HeloElevator, control, parameter); }
void HeloAileronTrimEvent(uint32_t control, int32_t parameter) { TrimEvent(HeloAileron, control, parameter); }

void HeloTrimControlReceived(uint32_t control, int32_t parameter) {
    const TrimControl* c = FindTrimControl(control);
    if (!c || !Running(c->axis)) return;
    TrimEvent(c->axis, control, parameter);
}
