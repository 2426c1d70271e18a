// The stand-in's weather: observations answered per station and for
// positions, observations set by clients becoming the answers, the weather
// mode, and replies injected by tests.
#include <cstdlib>

#include "sim_standin/standin.h"
#include "simconnect/sc_wire.h"

namespace {

std::map<std::string, std::string> StationAnswers;   // upper-case ICAO -> METAR
std::string PositionAnswer;
bool PositionAnswerSet = false;

std::string UpperText(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return s;
}

void SendObservation(Client& c, DWORD requestId, const std::string& text) {
    Msg m(SIMCONNECT_RECV_ID_WEATHER_OBSERVATION);
    m.U32(requestId);
    m.CStr(text);
    SendMessageBytes(c, m.Finish());
}

}  // namespace

void WeatherObservationSet(const std::string& metar) {
    std::string text = metar.substr(0, metar.find('\0'));
    size_t end = text.find_first_of(" \t");
    std::string station = UpperText(text.substr(0, end));
    if (station.empty()) return;
    if (station == "GLOB") {
        PositionAnswer = text;
        PositionAnswerSet = true;
    } else {
        StationAnswers[station] = text;
    }
}

void AnswerWeatherRequest(Client& c, DWORD requestId, DWORD sendId, const std::string* station) {
    if (station) {
        auto it = StationAnswers.find(UpperText(station->substr(0, station->find('\0'))));
        if (it != StationAnswers.end()) return SendObservation(c, requestId, it->second);
    } else if (PositionAnswerSet) {
        return SendObservation(c, requestId, PositionAnswer);
    }
    SendException(c, SIMCONNECT_EXCEPTION_WEATHER_UNABLE_TO_GET_OBSERVATION, sendId, 1);
}

std::string WeatherCommand(const std::vector<std::string>& w) {
    if (w[0] == "metar" && w.size() >= 3) {
        if (w[1] == "position") {
            PositionAnswer = w[2];
            PositionAnswerSet = true;
        } else {
            StationAnswers[UpperText(w[1])] = w[2];
        }
        return "OK\n";
    }
    if (w[0] == "wxreply" && w.size() >= 3) {
        ClientPtr c = FindClient(w[1]);
        if (!c) return "ERR no connection " + w[1] + "\n";
        SendObservation(*c, (DWORD)strtoul(w[2].c_str(), nullptr, 0), w.size() > 3 ? w[3] : "");
        return "OK\n";
    }
    if (w[0] == "weathermode" && w.size() >= 2) {
        Sim.weatherMode = (DWORD)strtoul(w[1].c_str(), nullptr, 0);
        EmitSystemEvent("WeatherModeChanged", Sim.weatherMode);
        Journal("weather mode " + std::to_string(Sim.weatherMode));
        return "OK\n";
    }
    return "ERR usage: metar ICAO|position TEXT | wxreply CONN REQUEST [TEXT] | weathermode N\n";
}
