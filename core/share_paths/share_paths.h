// Local paths published for LAN clients, rewritten into their network share form.
#pragma once

extern bool SharePathUsed;   // the last MakeSharePath call gave a network path

// Rewrites path (at most 255 characters) in place; wantFile 0 for a folder, 1 for a file.
// "/" becomes "\"; a path inside a folder this PC shares becomes
// "\\computer\share\rest" when that network path exists and is of the right kind.
void MakeSharePath(char* path, int wantFile);
