#include "core/version_check.h"

// Seam: the version check asks the update server, which is not built yet. No
// newer release is ever reported, so nothing is downloaded.
int GetLatestRelease() { return 0; }
int DownloadAndInstallUpdate() { return 0; }
