// The check for a newer release and the update offer, run at start-up before
// the log file is open (their lines are appended raw).
#pragma once

// [General] UpdateServerHost ("host[:port]", port 80 by default; empty: no
// check), UpdateDownloadBase (an https:// address; default "https://host")
// and UpdatePublisher, read straight from the settings file beside the program.
void ReadUpdateSettings();

// The latest release number from "/version.txt" on the update server, -1
// when the request failed (or no server is set).
int GetLatestRelease();
// Downloads, unpacks and verifies the new release's installer and offers to
// start it: 0 nothing usable was downloaded, 2 verified but not installed now.
// Does not return when the installer is started.
int DownloadAndInstallUpdate();
// Where the welcome text tells users to download the release.
const char* ReleaseDownloadAddress();
