// The check for a newer release and the update offer.
#pragma once

// Latest release number reported by the update server, 0 when unknown.
int GetLatestRelease();
// Downloads and installs the newer release; returns a result for the welcome text.
int DownloadAndInstallUpdate();
