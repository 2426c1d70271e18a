// The simulator's controls by number, and the controls list file.
#pragma once

void BuildControlsList();
