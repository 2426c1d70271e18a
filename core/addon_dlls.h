// Driver and add-on DLLs of the program folder.
#pragma once

void LoadDriverDlls();
