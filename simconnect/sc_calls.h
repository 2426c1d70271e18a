// Every simulator call the program makes, as one list: X(name, need,
// (parameters), (arguments)). The seam builds its table of function pointers
// and the exported wrappers from it; a need of SC_REQUIRED means a library
// without that call is not used at all, SC_OPTIONAL calls may be missing (the
// two simulator generations do not have the same set). Open and
// CallDispatch do more in the seam than pass on, so they form a list of their own.
#pragma once

#define SC_CALL_LIST(X) SC_SPECIAL_CALLS(X) SC_PLAIN_CALLS(X)

#define SC_SPECIAL_CALLS(X) \
    X(Open, SC_REQUIRED, (HANDLE* phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32, HANDLE hEventHandle, DWORD ConfigIndex), (phSimConnect, szName, hWnd, UserEventWin32, hEventHandle, ConfigIndex)) \
    X(CallDispatch, SC_REQUIRED, (HANDLE hSimConnect, DispatchProc pfcnDispatch, void* pContext), (hSimConnect, pfcnDispatch, pContext))

#define SC_PLAIN_CALLS(X) \
    X(Close, SC_REQUIRED, (HANDLE hSimConnect), (hSimConnect)) \
    X(GetLastSentPacketID, SC_REQUIRED, (HANDLE hSimConnect, DWORD* pdwSendID), (hSimConnect, pdwSendID)) \
    X(SubscribeToSystemEvent, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* SystemEventName), (hSimConnect, EventID, SystemEventName)) \
    X(UnsubscribeFromSystemEvent, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID), (hSimConnect, EventID)) \
    X(RequestSystemState, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szState), (hSimConnect, RequestID, szState)) \
    X(AddToDataDefinition, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID, const char* DatumName, const char* UnitsName, DWORD DatumType, float fEpsilon, DWORD DatumID), (hSimConnect, DefineID, DatumName, UnitsName, DatumType, fEpsilon, DatumID)) \
    X(ClearDataDefinition, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID), (hSimConnect, DefineID)) \
    X(RequestDataOnSimObject, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID, DWORD Period, DWORD Flags, DWORD origin, DWORD interval, DWORD limit), (hSimConnect, RequestID, DefineID, ObjectID, Period, Flags, origin, interval, limit)) \
    X(RequestDataOnSimObjectType, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, SIMCONNECT_DATA_DEFINITION_ID DefineID, DWORD dwRadiusMeters, DWORD type), (hSimConnect, RequestID, DefineID, dwRadiusMeters, type)) \
    X(SetDataOnSimObject, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID, SIMCONNECT_OBJECT_ID ObjectID, DWORD Flags, DWORD ArrayCount, DWORD cbUnitSize, void* pDataSet), (hSimConnect, DefineID, ObjectID, Flags, ArrayCount, cbUnitSize, pDataSet)) \
    X(MapClientEventToSimEvent, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID EventID, const char* EventName), (hSimConnect, EventID, EventName)) \
    X(RemoveClientEvent, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_CLIENT_EVENT_ID EventID), (hSimConnect, GroupID, EventID)) \
    X(AddClientEventToNotificationGroup, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, SIMCONNECT_CLIENT_EVENT_ID EventID, BOOL bMaskable), (hSimConnect, GroupID, EventID, bMaskable)) \
    X(SetNotificationGroupPriority, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD uPriority), (hSimConnect, GroupID, uPriority)) \
    X(RequestNotificationGroup, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD dwReserved, DWORD Flags), (hSimConnect, GroupID, dwReserved, Flags)) \
    X(TransmitClientEvent, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD dwData, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD Flags), (hSimConnect, ObjectID, EventID, dwData, GroupID, Flags)) \
    X(TransmitClientEvent_EX1, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_CLIENT_EVENT_ID EventID, SIMCONNECT_NOTIFICATION_GROUP_ID GroupID, DWORD Flags, DWORD dwData0, DWORD dwData1, DWORD dwData2, DWORD dwData3, DWORD dwData4), (hSimConnect, ObjectID, EventID, GroupID, Flags, dwData0, dwData1, dwData2, dwData3, dwData4)) \
    X(MapInputEventToClientEvent_EX1, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_INPUT_GROUP_ID GroupID, const char* szInputDefinition, SIMCONNECT_CLIENT_EVENT_ID DownEventID, DWORD DownValue, SIMCONNECT_CLIENT_EVENT_ID UpEventID, DWORD UpValue, BOOL bMaskable), (hSimConnect, GroupID, szInputDefinition, DownEventID, DownValue, UpEventID, UpValue, bMaskable)) \
    X(EnumerateInputEvents, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID), (hSimConnect, RequestID)) \
    X(EnumerateInputEventParams, SC_OPTIONAL, (HANDLE hSimConnect, UINT64 Hash), (hSimConnect, Hash)) \
    X(SubscribeInputEvent, SC_OPTIONAL, (HANDLE hSimConnect, UINT64 Hash), (hSimConnect, Hash)) \
    X(UnsubscribeInputEvent, SC_OPTIONAL, (HANDLE hSimConnect, UINT64 Hash), (hSimConnect, Hash)) \
    X(GetInputEvent, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, UINT64 Hash), (hSimConnect, RequestID, Hash)) \
    X(SetInputEvent, SC_OPTIONAL, (HANDLE hSimConnect, UINT64 Hash, DWORD cbUnitSize, void* pValue), (hSimConnect, Hash, cbUnitSize, pValue)) \
    X(RequestFacilitiesList_EX1, SC_OPTIONAL, (HANDLE hSimConnect, DWORD type, SIMCONNECT_DATA_REQUEST_ID RequestID), (hSimConnect, type, RequestID)) \
    X(MapClientDataNameToID, SC_REQUIRED, (HANDLE hSimConnect, const char* szClientDataName, SIMCONNECT_CLIENT_DATA_ID ClientDataID), (hSimConnect, szClientDataName, ClientDataID)) \
    X(CreateClientData, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID, DWORD dwSize, DWORD Flags), (hSimConnect, ClientDataID, dwSize, Flags)) \
    X(AddToClientDataDefinition, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD dwOffset, DWORD dwSizeOrType, float fEpsilon, DWORD DatumID), (hSimConnect, DefineID, dwOffset, dwSizeOrType, fEpsilon, DatumID)) \
    X(ClearClientDataDefinition, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID), (hSimConnect, DefineID)) \
    X(RequestClientData, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID, SIMCONNECT_DATA_REQUEST_ID RequestID, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD Period, DWORD Flags, DWORD origin, DWORD interval, DWORD limit), (hSimConnect, ClientDataID, RequestID, DefineID, Period, Flags, origin, interval, limit)) \
    X(SetClientData, SC_REQUIRED, (HANDLE hSimConnect, SIMCONNECT_CLIENT_DATA_ID ClientDataID, SIMCONNECT_CLIENT_DATA_DEFINITION_ID DefineID, DWORD Flags, DWORD dwReserved, DWORD cbUnitSize, void* pDataSet), (hSimConnect, ClientDataID, DefineID, Flags, dwReserved, cbUnitSize, pDataSet)) \
    X(Text, SC_OPTIONAL, (HANDLE hSimConnect, DWORD type, float fTimeSeconds, SIMCONNECT_CLIENT_EVENT_ID EventID, DWORD cbUnitSize, void* pDataSet), (hSimConnect, type, fTimeSeconds, EventID, cbUnitSize, pDataSet)) \
    X(MenuAddItem, SC_OPTIONAL, (HANDLE hSimConnect, const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, DWORD dwData), (hSimConnect, szMenuItem, MenuEventID, dwData)) \
    X(MenuAddSubItem, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, const char* szMenuItem, SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID, DWORD dwData), (hSimConnect, MenuEventID, szMenuItem, SubMenuEventID, dwData)) \
    X(MenuDeleteItem, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID), (hSimConnect, MenuEventID)) \
    X(MenuDeleteSubItem, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_CLIENT_EVENT_ID MenuEventID, SIMCONNECT_CLIENT_EVENT_ID SubMenuEventID), (hSimConnect, MenuEventID, SubMenuEventID)) \
    X(FlightLoad, SC_OPTIONAL, (HANDLE hSimConnect, const char* szFileName), (hSimConnect, szFileName)) \
    X(FlightSave, SC_OPTIONAL, (HANDLE hSimConnect, const char* szFileName, const char* szTitle, const char* szDescription, DWORD Flags), (hSimConnect, szFileName, szTitle, szDescription, Flags)) \
    X(FlightPlanLoad, SC_OPTIONAL, (HANDLE hSimConnect, const char* szFileName), (hSimConnect, szFileName)) \
    X(CameraSetRelative6DOF, SC_OPTIONAL, (HANDLE hSimConnect, float fDeltaX, float fDeltaY, float fDeltaZ, float fPitchDeg, float fBankDeg, float fHeadingDeg), (hSimConnect, fDeltaX, fDeltaY, fDeltaZ, fPitchDeg, fBankDeg, fHeadingDeg)) \
    X(WeatherSetObservation, SC_OPTIONAL, (HANDLE hSimConnect, DWORD Seconds, const char* szMETAR), (hSimConnect, Seconds, szMETAR)) \
    X(WeatherSetModeTheme, SC_OPTIONAL, (HANDLE hSimConnect, const char* szThemeName), (hSimConnect, szThemeName)) \
    X(WeatherSetModeGlobal, SC_OPTIONAL, (HANDLE hSimConnect), (hSimConnect)) \
    X(WeatherSetModeCustom, SC_OPTIONAL, (HANDLE hSimConnect), (hSimConnect)) \
    X(WeatherSetDynamicUpdateRate, SC_OPTIONAL, (HANDLE hSimConnect, DWORD dwRate), (hSimConnect, dwRate)) \
    X(WeatherRequestObservationAtStation, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, const char* szICAO), (hSimConnect, RequestID, szICAO)) \
    X(WeatherRequestObservationAtNearestStation, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, float lat, float lon), (hSimConnect, RequestID, lat, lon)) \
    X(WeatherRequestInterpolatedObservation, SC_OPTIONAL, (HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID, float lat, float lon, float alt), (hSimConnect, RequestID, lat, lon, alt))
