// The pipe protocol between our SimConnect layer and the simulator stand-in.
//
// Every frame on the pipe is u32 length (bytes that follow) + payload.
//   client -> simulator: u32 call code, u32 send id, then the call's arguments
//                        packed by its signature (see ScCalls).
//   simulator -> client: u32 frame type, then
//                        ScFrameMessage: one received message, delivered as is;
//                        ScFrameOpenAnswer: u32 HRESULT answering the open call;
//                        ScFrameFailRule: u32 call code, u32 count, u32 HRESULT:
//                          the next count calls of that code fail at once with
//                          that result (the client answers with call RuleAck).
// Signature letters: u u32, q u64, f f32, d f64, s string (u32 length + bytes,
// no NUL), b bytes (u32 length + bytes). Everything little-endian.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static const uint32_t ScMaxFrame = 1u << 20;  // larger frames mean a broken peer
static const uint32_t ScProtocolVersion = 1;

enum ScFrameType : uint32_t { ScFrameMessage = 0, ScFrameOpenAnswer = 1, ScFrameFailRule = 2 };

enum ScCall : uint32_t {
    ScOpen = 1, ScClose, ScSubscribeToSystemEvent, ScUnsubscribeFromSystemEvent, ScRequestSystemState,
    ScAddToDataDefinition, ScClearDataDefinition, ScRequestDataOnSimObject, ScRequestDataOnSimObjectType,
    ScSetDataOnSimObject, ScMapClientEventToSimEvent, ScRemoveClientEvent,
    ScAddClientEventToNotificationGroup, ScSetNotificationGroupPriority, ScRequestNotificationGroup,
    ScTransmitClientEvent, ScTransmitClientEvent_EX1, ScMapInputEventToClientEvent_EX1,
    ScEnumerateInputEvents, ScEnumerateInputEventParams, ScSubscribeInputEvent, ScUnsubscribeInputEvent,
    ScGetInputEvent, ScSetInputEvent, ScRequestFacilitiesList_EX1, ScMapClientDataNameToID,
    ScCreateClientData, ScAddToClientDataDefinition, ScClearClientDataDefinition, ScRequestClientData,
    ScSetClientData, ScText, ScMenuAddItem, ScMenuAddSubItem, ScMenuDeleteItem, ScMenuDeleteSubItem,
    ScFlightLoad, ScFlightSave, ScFlightPlanLoad, ScCameraSetRelative6DOF, ScWeatherSetObservation,
    ScWeatherSetModeTheme, ScWeatherSetModeGlobal, ScWeatherSetModeCustom,
    ScWeatherSetDynamicUpdateRate, ScWeatherRequestObservationAtStation,
    ScWeatherRequestObservationAtNearestStation, ScWeatherRequestInterpolatedObservation,
    ScRuleAck, ScCallCount
};

struct ScCallInfo {
    const char* name;
    const char* signature;
};

// Indexed by call code.
inline const ScCallInfo ScCalls[ScCallCount] = {
    {"?", ""},
    {"Open", "su"},
    {"Close", ""},
    {"SubscribeToSystemEvent", "us"},
    {"UnsubscribeFromSystemEvent", "u"},
    {"RequestSystemState", "us"},
    {"AddToDataDefinition", "ussufu"},
    {"ClearDataDefinition", "u"},
    {"RequestDataOnSimObject", "uuuuuuuu"},
    {"RequestDataOnSimObjectType", "uuuu"},
    {"SetDataOnSimObject", "uuuuub"},
    {"MapClientEventToSimEvent", "us"},
    {"RemoveClientEvent", "uu"},
    {"AddClientEventToNotificationGroup", "uuu"},
    {"SetNotificationGroupPriority", "uu"},
    {"RequestNotificationGroup", "uuu"},
    {"TransmitClientEvent", "uuuuu"},
    {"TransmitClientEvent_EX1", "uuuuuuuuu"},
    {"MapInputEventToClientEvent_EX1", "usuuuuu"},
    {"EnumerateInputEvents", "u"},
    {"EnumerateInputEventParams", "q"},
    {"SubscribeInputEvent", "q"},
    {"UnsubscribeInputEvent", "q"},
    {"GetInputEvent", "uq"},
    {"SetInputEvent", "qb"},
    {"RequestFacilitiesList_EX1", "uu"},
    {"MapClientDataNameToID", "su"},
    {"CreateClientData", "uuu"},
    {"AddToClientDataDefinition", "uuufu"},
    {"ClearClientDataDefinition", "u"},
    {"RequestClientData", "uuuuuuuu"},
    {"SetClientData", "uuuub"},
    {"Text", "ufub"},
    {"MenuAddItem", "suu"},
    {"MenuAddSubItem", "usuu"},
    {"MenuDeleteItem", "u"},
    {"MenuDeleteSubItem", "uu"},
    {"FlightLoad", "s"},
    {"FlightSave", "sssu"},
    {"FlightPlanLoad", "s"},
    {"CameraSetRelative6DOF", "ffffff"},
    {"WeatherSetObservation", "us"},
    {"WeatherSetModeTheme", "s"},
    {"WeatherSetModeGlobal", ""},
    {"WeatherSetModeCustom", ""},
    {"WeatherSetDynamicUpdateRate", "u"},
    {"WeatherRequestObservationAtStation", "us"},
    {"WeatherRequestObservationAtNearestStation", "uff"},
    {"WeatherRequestInterpolatedObservation", "ufff"},
    {"RuleAck", "u"},
};

// Call code for a name ("TransmitClientEvent"), 0 when unknown.
inline uint32_t ScCallByName(const char* name) {
    for (uint32_t i = 1; i < ScCallCount; i++)
        if (strcmp(ScCalls[i].name, name) == 0) return i;
    return 0;
}

// Builds a frame: length placeholder, then fields.
struct ScWriter {
    std::vector<uint8_t> buf;
    ScWriter() { buf.resize(4); }
    void Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        buf.insert(buf.end(), b, b + n);
    }
    void U32(uint32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void Bytes(const void* p, uint32_t n) {
        U32(n);
        if (n) Raw(p, n);
    }
    void Str(const char* s) { Bytes(s ? s : "", s ? (uint32_t)strlen(s) : 0); }
    // Final frame bytes with the length filled in.
    const std::vector<uint8_t>& Finish() {
        uint32_t n = (uint32_t)(buf.size() - 4);
        memcpy(buf.data(), &n, 4);
        return buf;
    }
};

// Reads fields from a payload; any read past the end sets ok = false and
// yields zeros, so a short or lying frame can never read out of bounds.
struct ScReader {
    const uint8_t* p;
    size_t n;
    size_t pos = 0;
    bool ok = true;
    ScReader(const void* data, size_t size) : p(static_cast<const uint8_t*>(data)), n(size) {}
    bool Take(void* out, size_t k) {
        if (!ok || k > n - pos) {
            ok = false;
            memset(out, 0, k);
            return false;
        }
        memcpy(out, p + pos, k);
        pos += k;
        return true;
    }
    uint32_t U32() { uint32_t v; Take(&v, 4); return v; }
    uint64_t U64() { uint64_t v; Take(&v, 8); return v; }
    float F32() { float v; Take(&v, 4); return v; }
    double F64() { double v; Take(&v, 8); return v; }
    std::string Bytes() {
        uint32_t k = U32();
        if (!ok || k > n - pos) {
            ok = false;
            return std::string();
        }
        std::string s(reinterpret_cast<const char*>(p + pos), k);
        pos += k;
        return s;
    }
};
