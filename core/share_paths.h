// Local paths published for LAN clients, rewritten into their network share form.
#pragma once

extern bool SharePathUsed;   // set when a path was turned into a share path

// Rewrites path (at most 255 characters) in place; wantFile 0 for a folder, 1 for a file.
void MakeSharePath(char* path, int wantFile);
