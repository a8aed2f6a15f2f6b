#pragma once

#include <QString>

namespace replikat {

// The program-wide session values every window shares. One instance lives for the whole run
// (owned by the program start) and is handed to the windows by reference.
struct Session {
    QString SageDataPath;
    QString SageUserCode;
    QString SagePassword; // held in memory only; never logged or shown
    bool SageConnected = false;
    bool Busy = false;
    bool MainWindowOpen = false;
    bool LoginCancelled = false;
    QString AlternateUserName;
    QString SageDataVersion;
    bool RunUpdateCheck = false;
    QString NewVersionText;
    bool AboutAfterNewsDefault = false;
    bool AboutAfterNews = false;
    bool CloseAfterAbout = false;

    // 50 component slots for data version 12 and above, else 10.
    int maxBomComponents() const;
};

} // namespace replikat
