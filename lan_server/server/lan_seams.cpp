#include "lan_server/server/lan_seams.h"

void CloseRunPrograms() {}
