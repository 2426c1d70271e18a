#include "devices/panels/vri_tables.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The identity codes are looked up in this text; where a code is found picks
// the type (JetPt is identified as the Prop Pit).
const char IdentityText[] = "FMERCDUCOMFltMnJetPtMFDMPanlProPtuPPituJPitCDU2GPS5MCP2BMCP2A";
struct CodeAt {
    int position, type;
};
const CodeAt CodePositions[] = {{0, 1},  {23, 2}, {43, 3},  {4, 4},   {33, 5},  {38, 6},  {7, 7},
                                {28, 8}, {15, 8}, {10, 10}, {20, 11}, {47, 12}, {51, 13}, {56, 14}};

// Command lists, entries joined by ','; "{a-b}" stands for each character
// from a to b in turn (two groups: the first is the outer loop).
struct TypeText {
    const char* name;
    int firstJoystick, firstBit, count;
    const char* list;
};
const TypeText TypeTexts[VriTypeCount] = {
    {nullptr, 0, 0, 0, ""},
    {"MCP Combi", 256, 0, 106,
     "EFIWX,EFISTA,EFIWPT,EFIARPT,EFIDATA,EFIPOS,EFITERR,EFIVOR1,EFIADF1,NDM+,NDM-,NDR+,NDR-,EFIVOR2,EFIADF2,"
     "MIN++,MIN+,MIN--,MIN-,EFIFPV,EFIMTR,BAR++,BAR+,BAR--,BAR-,NDMSEL,NDRSEL,MINSEL,BARSEL,APLFD,SPDN1,SPDSPD,"
     "SPDLVL,HDGHDG,HDGHLD,ALTHLD,VVSHLD,APLAPP,APLMAST,APLAT,OBS++,OBS+,OBS--,OBS-,SPD   ++,SPD   +,SPD   --,"
     "SPD   -,HDG   ++,HDG   +,HDG   --,HDG   -,ALT   ++,ALT   +,ALT   --,ALT   -,VVS++,VVS+,VVS--,VVS-,OBSSEL,"
     "SPDSEL,HDGSEL,ALTSEL,VVSSEL,APLLOC,APLCWSA,APLCWSB,APLTOGA,APLTOGN,APLVNAV,APLLNAV,APLCMDA,APLCMDC,APLCMDB,"
     "COMAUX,NAVAUX,ADFAUX,DMEAUX,TRNAUX,CTLBN{0-7},COMSEL ,NAVSEL ,ADFSEL ,DMESEL ,TRNSEL,COMX #,NAVX #,ADF #,"
     "TRNX ,TRNS #,COMS #,NAVS #,CRS   ++,CRS   +,CRS   --,CRS   -,CRSHOLD ,CRSRST "},
    {"M-Panel", 259, 19, 70,
     "CRSRST ,COMSEL ,NAVSEL ,ADFSEL ,DMESEL ,TRNSEL,COMX #,NAVX #,ADF #,TRNX ,TRNS #,COMS #,NAVS #,CRS   ++,"
     "CRS   +,CRS   --,CRS   -,CRSHOLD ,GEAUP,GEADN,FLPDEC,FLPINC,HDGHOLD,HDGSEL,SPDSEL,SPDHOLD,ALTSEL,ALTHOLD,"
     "VVSSEL,VVSHOLD,HDG   ++,HDG   +,HDG   --,HDG   -,SPD   ++,SPD   +,SPD   --,SPD   -,ALT   ++,ALT   +,"
     "ALT   --,ALT   -,VVS+   +,VVS+   -,BAR    +,BAR    -,BARSEL,APMCMD,APMNAV,APMAPR,APMBC,APMAT,APMFD,APMMST,"
     "APMROT--,APMROT-,APMROT++,APMROT+,USRCMD,USRROT--,USRROT-,USRROT++,USRROT+,USRBTN{1-5},USRBTNX,BARHOLD"},
    {"CDU 2", 261, 28, 70,
     "KEYSP,KEYDEL,KEY/,KEYCLR,LSKL{1-6},LSKR{1-6},FUN1{1-6},FUN2{1-6},FUN31,FUN32,FUN41,FUN42,KEY{1-9},KEY0,"
     "KEY.,KEY+,KEY{A-Z}"},
    {"CDU", 266, 0, 94,
     "CDUON,CDUOF,CDUMST,CDUR4C{0-2},CDUR5C{0-2},CDUR6C5,CDUR6C4,CDUR6C3,CDUR6C2,CDUR6C1,CDUR6C0,CDUR8C{0-4},"
     "CDUR7C{0-5},CDUR6C6,CDUR6C7,CDUR7C6,CDUR7C7,CDUR0C{0-2},CDUR1C{0-2},CDUR2C{0-2},CDUR3C1,CDUR3C0,CDUR3C2,"
     "CDUR{0-5}C{3-7},COMSEL1,COMSEL2,NAVSEL1,NAVSEL2,ADFSEL1,ADFSEL2,DMESEL1,DMESEL2,TRNSEL1,TRNSEL2,APLSEL1,"
     "APLSEL2,APLHDG,APLNAV,APLAPR,APLALT,APLLVL,APLIAS,APLREV,APLYD,APLAT,APLFD"},
    {"Micro Prop Pit", 270, 0, 24,
     "ALTBARO-,ALTBARO/,ALTBARO+,ALTBARO*,ALTBSET,OBSVOR1-,OBSVOR1/,OBSVOR1+,OBSVOR1*,OBSVOR2-,OBSVOR2/,OBSVOR2+,"
     "OBSVOR2*,HDGBUGS-,HDGBUGS/,HDGBUGS+,HDGBUGS*,HDGGYRO-,HDGGYRO+,GRODSET,RSWUP,RSWDN,LSWUP,LSWDN"},
    {"Micro Jet Pit", 272, 0, 23,
     "BTN{0-7},ROT0++,ROT0+,ROT0--,ROT0-,ROT1++,ROT1+,ROT1--,ROT1-,ROT2++,ROT2+,ROT2--,ROT2-,BTNR0,BTNR1,BTNR2"},
    {"Radio Stack", 274, 0, 13,
     "TRNVFR,TRNx1200,TRNIDEN,TRNON,TRNSTBY,APLMST,APLHDG,APLNAV,APLLOC,APLBCRS,APLALT,APLTHR,APLFD"},
    {"Prop Pit", 276, 0, 29,
     "GPSNRST,GPSOBS,GPSMSG,GPSFPL,GPSTERR,GPSPROC,GPSCRSR,GPSENT,GPSCLR,GPSMENU,GPSDIR,GPSRNG+,GPSRNG-,GPSPAGE+,"
     "GPSPAGE-,GPSGROP+,GPSGROP-,GRODSET,HDGGYRO+,HDGGYRO*,HDGGYRO-,HDGGYRO/,ALTBSET,ALTBARO+,ALTBARO*,ALTBARO-,"
     "ALTBARO/,ATTHBAR+,ATTHBAR-"},
    {"Jet Pit", 278, 0, 0, ""},
    {"Flight Monitor", 281, 0, 0, ""},
    {"MFD", 283, 0, 0, ""},
    {"GPS5", 280, 0, 18,
     "GPSNRST,GPSOBS,GPSMSG,GPSFPL,GPSTERR,GPSPROC,GPSDIR,GPSMENU,GPSCLR,GPSENT,GPSFUNC,GPSRNG+,GPSRNG-,GPSGROP+,"
     "GPSGROP-,GPSPAGE+,GPSPAGE-,GPSCRSR"},
    {"MCP2 Boeing", 285, 0, 98,
     "EFIMIN--,EFIMIN -,EFIMIN++,EFIMIN +,EFIMIN *,EFINDM--,EFINDM -,EFINDM++,EFINDM +,EFINDM *,EFINDR--,EFINDR -,"
     "EFINDR++,EFINDR +,EFINDR *,EFIBAR--,EFIBAR -,EFIBAR++,EFIBAR +,EFIBAR *,EFIFPV .,EFIMTR .,EFIVORL.,EFIVORL:,"
     "EFIVORR.,EFIVORR:,EFIWX  .,EFISTA .,EFIWPT .,EFIARPT.,EFIDATA.,EFIPOS .,EFITERR.,MCPTO  .,MCPGA  .,MCPAT  .,"
     "MCPAT  :,MCPFD  .,MCPFD  :,MCPN1  .,MCPSPD .,MCPSEL .,MCPSPD--,MCPSPD -,MCPSPD++,MCPSPD +,MCPSPD *,MCPLNAV.,"
     "MCPVNAV.,MCPFLCH.,MCPHDG--,MCPHDG -,MCPHDG++,MCPHDG +,MCPHDG *,MCPHHLD.,MCPALT--,MCPALT -,MCPALT++,MCPALT +,"
     "MCPALT *,MCPAHLD.,MCPVVS--,MCPVVS -,MCPVVS++,MCPVVS +,MCPVVS *,MCPVHLD.,MCPLOC .,MCPAPP .,MCPCMDA.,MCPCMDB.,"
     "MCPCMDC.,MCPCWSA.,MCPCWSB.,MCPAP  .,MCPAP  :,USRBTN{1-8}.,RADCOM .,RADNAV .,RADADF .,RADDME .,RADTRAN.,"
     "RADFRE--,RADFRE -,RADFRE++,RADFRE +,RADFRE *,RADLAMP.,RADTFR .,RADSTBY."},
    {"MCP2 Airbus", 288, 16, 94,
     "EFIInHg.,EFIhPa .,EFIBAR--,EFIBAR -,EFIBAR++,EFIBAR +,EFIBAR *,EFIFD  .,EFIILS .,EFICSTR.,EFIWPT .,EFIVORD.,"
     "EFINDB .,EFIARPT.,EFINDM+-,EFINDM -,EFINDM++,EFINDM +,EFINDM *,EFINDR--,EFINDR -,EFINDR++,EFINDR +,EFINDR *,"
     "EFIADF1.,EFIADF1:,EFIVOR1.,EFIVOR1:,EFIADF2.,EFIADF2:,EFIVOR2.,EFIVOR2:,FCUMACH.,FCUSPD ^,FCUSPD--,FCUSPD -,"
     "FCUSPD++,FCUSPD +,FCUSPD *,FCUHDG ^,FCUHDG--,FCUHDG -,FCUHDG++,FCUHDG +,FCUHDG *,FCULOC .,FCUTRK .,FCUAP1 .,"
     "FCUAP2 .,FCUATHR.,FCUALT ^,FCUALT--,FCUALT -,FCUALT++,FCUALT +,FCUALT *,FCUEXPD.,FCUMTR .,FCUVVS ^,FCUVVS--,"
     "FCUVVS -,FCUVVS++,FCUVVS +,FCUVVS *,FCUAPPR.,USRBTN{1-8}.,USRUSR{1-8}.,RADCOM .,RADNAV .,RADADF .,RADDME .,"
     "RADTRAN.,RADFRE--,RADFRE -,RADFRE++,RADFRE +,RADFRE *,RADLAMP.,RADTFR .,RADSTBY."},
};

// Expands one entry's "{a-b}" groups into out.
void Expand(const std::string& entry, std::vector<std::string>& out) {
    size_t open = entry.find('{');
    if (open == std::string::npos || entry.size() < open + 5 || entry[open + 2] != '-' || entry[open + 4] != '}') {
        out.push_back(entry);
        return;
    }
    for (char c = entry[open + 1]; c <= entry[open + 3]; c++)
        Expand(entry.substr(0, open) + c + entry.substr(open + 5), out);
}

struct BuiltType {
    std::vector<std::string> strings;
    std::vector<const char*> pointers;
    VriTypeInfo info;
};
BuiltType Built[VriTypeCount];
std::once_flag BuildOnce;

void BuildTables() {
    for (int t = 1; t < VriTypeCount; t++) {
        BuiltType& b = Built[t];
        std::string list = TypeTexts[t].list;
        size_t start = 0;
        while (!list.empty() && start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            Expand(list.substr(start, comma - start), b.strings);
            start = comma + 1;
        }
        for (const std::string& s : b.strings) b.pointers.push_back(s.c_str());
        int count = static_cast<int>(b.pointers.size());
        if (count != TypeTexts[t].count)   // a damaged table would number every later button wrongly
            fprintf(stderr, "VRI type %d: %d commands listed, %d expected\n", t, count, TypeTexts[t].count);
        b.info = {TypeTexts[t].name, TypeTexts[t].firstJoystick, TypeTexts[t].firstBit, count,
                  b.pointers.empty() ? nullptr : b.pointers.data()};
    }
}

}  // namespace

const VriTypeInfo* VriType(int type) {
    if (type < 1 || type >= VriTypeCount) return nullptr;
    std::call_once(BuildOnce, BuildTables);
    return &Built[type].info;
}

int VriTypeOfCode(const char* code) {
    if (!code || !*code) return 0;   // "CMD" alone names no panel
    const char* at = strstr(IdentityText, code);
    if (!at) return 0;
    int position = static_cast<int>(at - IdentityText);
    for (const CodeAt& c : CodePositions)
        if (c.position == position) return c.type;
    return 0;
}
