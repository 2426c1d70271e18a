// Observations as the simulator returns them, in process: destinations by
// request type, the station cache, the read slot, the merge at the aircraft,
// result logging, and the weather pass that fills the legacy offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "offsets/ipc/offset_images.h"
#include "program_log.h"
#include "tests/weather/support/text_count.h"
#include "weather/legacy/legacy_weather.h"
#include "weather/observations/observations.h"
#include "weather/observations/read_request.h"
#include "weather/record/nwi_record.h"

namespace {

uint32_t Request(int type, int index) { return 0x80000000u | uint32_t(type) << 28 | uint32_t(index); }

class WeatherObservations : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestLog("wxobs_");
        LogOptions |= LogBit(1);
        memset(OffsetReadImage, 0, OffsetAreaSize);
        memset(OffsetWriteImage, 0, OffsetAreaSize);
        memset(WeatherRequestTable, 0, sizeof WeatherRequestTable);
        ResetLegacyWeather();
    }
    std::string Log() {
        FlushLogBuffer();
        return ReadTextFile(LogFilePath);
    }
};

TEST_F(WeatherObservations, StationObservationsFillTheCacheNewestFirst) {
    char text[64];
    for (int i = 0; i < 26; i++) {
        snprintf(text, sizeof text, "S%03d 121651Z 27010KT 9999 Q1013", i);
        ReceiveWeatherObservation(Request(5, i % 64), text);
    }
    EXPECT_EQ(0, memcmp(OffsetReadImage + 0x0E80, "S025", 4));
    EXPECT_EQ(StationCacheSize, StationCacheInUse());
    EXPECT_EQ(0, memcmp(StationCacheRecord(0)->icao, "S025", 4));
    bool oldestKept = false;
    for (int p = 0; p < StationCacheSize; p++) oldestKept |= memcmp(StationCacheRecord(p)->icao, "S000", 4) == 0;
    EXPECT_FALSE(oldestKept);   // the 26th station took the oldest one's place
    // A request of type 9 counts as type 5.
    WeatherRequestTable[40].type = 9;
    ReceiveWeatherObservation(Request(1, 40), "NINE 121651Z 27010KT 9999 Q1013");
    EXPECT_EQ(0, memcmp(OffsetReadImage + 0x0E80, "NINE", 4));
}

TEST_F(WeatherObservations, AStationFoundLateInTheListTakesItsNewObservation) {
    char text[64];
    for (int i = 0; i < 12; i++) {
        snprintf(text, sizeof text, "L%03d 121651Z 27010KT 9999 Q1013", i);
        ReceiveWeatherObservation(Request(5, i), text);
    }
    ReceiveWeatherObservation(Request(5, 12), "L000 121720Z 27010KT 9999 Q0990");   // at the 12th place
    const NewWeather* first = StationCacheRecord(0);
    EXPECT_EQ(0, memcmp(first->icao, "L000", 4));
    EXPECT_EQ(990 * 16, first->pressure);
    EXPECT_EQ(0, memcmp(first->obsTime, "121720", 6));
}

TEST_F(WeatherObservations, RepliesOutsideTheTableOrWithoutTextChangeNothing) {
    NewWeather before = *NwiRead(NwiAircraftSlot);
    ReceiveWeatherObservation(0x800000C8u, "KJFK 121651Z 27010KT 9999 Q1013");   // low byte 200
    ReceiveWeatherObservation(Request(0, 3), "");
    EXPECT_EQ(0, memcmp(&before, NwiRead(NwiAircraftSlot), sizeof before));
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("Weather observation for request 800000C8 dropped")) << log;
    EXPECT_NE(std::string::npos, log.find("WX Error: null Metar, WX request type 0")) << log;
    ReceiveWeatherObservation(Request(0, 3), "KJFKXX 121651Z");
    EXPECT_NE(std::string::npos, Log().find("WX Error: bad Metar at char #0, WX request type 0"));
    EXPECT_EQ(0, memcmp(&before, NwiRead(NwiAircraftSlot), sizeof before));
}

TEST_F(WeatherObservations, RepeatedErrorsOfOneRequestAreLoggedOnce) {
    WeatherRequestTable[7].packet = 77;
    WeatherRequestTable[8].packet = 78;
    WeatherRequestTable[7].type = WeatherRequestTable[8].type = 3;
    EXPECT_TRUE(WeatherRequestException(77, 15));
    EXPECT_TRUE(WeatherRequestException(77, 15));
    EXPECT_TRUE(WeatherRequestException(78, 15));
    EXPECT_FALSE(WeatherRequestException(79, 15));
    EXPECT_EQ(2u, CountOf(Log(), "WX Error: Exception 15, WX request type 3"));
}

TEST_F(WeatherObservations, TypeSevenKeepsTheClientsHeader) {
    NewWeather* written = NwiWrite(NwiReadSlot);
    memset(written, 0x11, 36);
    ReceiveWeatherObservation(Request(7, 2), "KJFK 121651Z 27010KT 9999 Q1013");
    for (int i = 0; i < 36; i++) ASSERT_EQ(0x11, reinterpret_cast<uint8_t*>(written)[i]) << i;
    EXPECT_EQ(10, written->wind[0].speed);
}

TEST_F(WeatherObservations, TheReadSlotKeepsTheRequestHeader) {
    NewWeather* written = NwiWrite(NwiReadSlot);
    written->signature = 4242;
    memcpy(written->icao, "KJFK", 4);
    WeatherRequestTable[4].type = 3;
    WeatherRequestTable[4].kind = 0;
    ReceiveWeatherObservation(Request(3, 4), "KJFK&A4 121651Z 27010KT 9999 15/08 Q1013");
    const NewWeather* read = NwiRead(NwiReadSlot);
    EXPECT_EQ(4242u, read->signature);
    EXPECT_EQ(0, memcmp(read->icao, "KJFK", 4));
    EXPECT_EQ(4 * 65536, read->elevation);
    EXPECT_EQ(10, read->wind[0].speed);
    EXPECT_EQ(16208, read->pressure);
}

TEST_F(WeatherObservations, AnAircraftAboveEveryLayerUpdatesTheHighest) {
    NewWeather* reference = NwiWrite(NwiWorkingSlot);
    memcpy(reference->icao, "EGLL", 4);
    reference->tempCount = 2;
    reference->temp[0] = NwiTempLayer{0, 15, 0, 10};
    reference->temp[1] = NwiTempLayer{1000, 8, 0, 2};
    PokeOffset<int32_t>(0x0574, 3000);
    ReceiveWeatherObservation(Request(4, 1), "???? 121651Z 27010KT 9999 M20/M25 Q1013");
    const NewWeather* merged = NwiRead(NwiAircraftSlot);
    ASSERT_EQ(2, merged->tempCount);
    EXPECT_EQ(15, merged->temp[0].day);
    EXPECT_EQ(-20, merged->temp[1].day);
    EXPECT_EQ(-25, merged->temp[1].dewPoint);
}

TEST_F(WeatherObservations, TheSecondAircraftObservationFillsTheLegacyOffsets) {
    ReceiveWeatherObservation(Request(0, 0), "???? 121651Z 27010KT 9999 Q1013");
    EXPECT_NE(std::string::npos, Log().find("Advanced Weather Interface Enabled"));
    EXPECT_EQ(0xFADE, PeekOffset<uint16_t>(0x04D6));
    EXPECT_EQ(16211, PeekWriteImage<uint16_t>(0x0F48));
    PokeOffset<uint16_t>(0x0530, 50);   // 5000 ft
    PokeOffset<uint16_t>(0x0532, 0);
    ReceiveWeatherObservation(Request(0, 1),
                              "???? 121651Z 27010KT&D500NG 30025G35KT&A1000MG 32040KT&A3000NG 4000 BKN020 "
                              "M02/M05&A0 Q0990");
    EXPECT_EQ(990 * 16, PeekOffset<uint16_t>(0x04BE));
    EXPECT_EQ(248, PeekOffset<uint16_t>(0x0E8A));
    EXPECT_EQ(248, PeekOffset<uint16_t>(0x0F8C));
    EXPECT_EQ(uint16_t(-5 * 256), PeekOffset<uint16_t>(0x0E8E));
    EXPECT_EQ(25, PeekOffset<uint16_t>(0x0532) == 65535 ? PeekOffset<uint16_t>(0x0536) : 0);
    EXPECT_EQ(300, PeekOffset<uint16_t>(0x0534));
    EXPECT_EQ(10, PeekOffset<uint16_t>(0x04D8));
    EXPECT_EQ(35, PeekOffset<uint16_t>(0x0EE2 + 10));   // upper wind 1's absolute gust
    EXPECT_EQ(6, OffsetReadImage[0x04CE]);               // cover of the first cloud slot
    PokeOffset<uint16_t>(0x0530, 400);   // above every layer: 0 and 0
    PokeOffset<uint16_t>(0x0532, 0);
    ReceiveWeatherObservation(Request(0, 2), "???? 121651Z 27010KT&D500NG 9999 Q1013");
    EXPECT_EQ(65535, PeekOffset<uint16_t>(0x0532));
    EXPECT_EQ(0, PeekOffset<uint16_t>(0x0534));
    EXPECT_EQ(0, PeekOffset<uint16_t>(0x0536));
    EXPECT_EQ(0, PeekOffset<uint16_t>(0x0E8E));   // no temperature layers
    EXPECT_EQ(0, PeekOffset<uint16_t>(0x04C8));
    EXPECT_EQ(0, PeekOffset<uint16_t>(0x0EC4));
}

TEST_F(WeatherObservations, TrackedKindsReportTheirChanges) {
    ReceiveWeatherObservation(Request(0, 0), "???? 121651Z 27010KT 9999 Q1013");   // enables
    PokeOffset<uint16_t>(0x04DC, uint16_t(PeekOffset<uint16_t>(0x04DC) | 0x0001 | 0x0008));
    ReceiveWeatherObservation(Request(0, 1), "???? 121651Z 27010KT 9999 Q1013");
    uint16_t status = PeekOffset<uint16_t>(0x04DC);
    EXPECT_TRUE(status & 0x0100);   // visibility
    EXPECT_TRUE(status & 0x0800);   // wind
    PokeOffset<uint16_t>(0x04DC, uint16_t(status & ~0x0900));
    PokeOffset<uint16_t>(0x04B6, 0);
    ReceiveWeatherObservation(Request(0, 2), "???? 121651Z 27010KT 9999 Q1013");
    EXPECT_EQ(0, PeekOffset<uint16_t>(0x04DC) & 0x0900);   // the same weather: no change
    ReceiveWeatherObservation(Request(0, 3), "???? 121651Z 27020KT 4000 Q1013");   // speed and range
    EXPECT_EQ(0x0900, PeekOffset<uint16_t>(0x04DC) & 0x0900);
    EXPECT_EQ(PeekOffset<uint16_t>(0x04DC) & 0x3F00, PeekOffset<uint16_t>(0x04B6) & 0x3F00);
}

TEST_F(WeatherObservations, ReadRequestsOfAnotherClientAreRefused) {
    PokeWriteImage<uint32_t>(0xCC04, 11);
    memcpy(OffsetWriteImage + 0xCC08, "KJFK", 4);
    ReadRequestWritten(0xCC04, 8);
    memcpy(OffsetReadImage + 0xCC04, OffsetWriteImage + 0xCC04, 8);   // the write path's copy
    PokeWriteImage<uint32_t>(0xCC04, 22);
    memcpy(OffsetWriteImage + 0xCC08, "EGLL", 4);
    ReadRequestWritten(0xCC04, 8);
    EXPECT_NE(std::string::npos, Log().find("Weather Read Rejected, incorrect signature supplied! (Current=11"));
    EXPECT_EQ(11u, PeekWriteImage<uint32_t>(0xCC04));   // the refused write is undone
    EXPECT_EQ(0, memcmp(OffsetWriteImage + 0xCC08, "KJFK", 4));
    PokeWriteImage<uint32_t>(0xCC08, 0);   // the owner releases it
    ReadRequestWritten(0xCC04, 8);
    PokeWriteImage<uint32_t>(0xCC04, 22);
    memcpy(OffsetWriteImage + 0xCC08, "EGLL", 4);
    ReadRequestWritten(0xCC04, 8);
    EXPECT_EQ(22u, PeekWriteImage<uint32_t>(0xCC04));
    EXPECT_EQ(1u, CountOf(Log(), "Weather Read Rejected"));
}

}  // namespace
