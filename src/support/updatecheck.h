#pragma once

#include <QString>

namespace replikat {

class SettingsStore;
struct Session;

// The setting holding the news-feed address the version check reads. None is set by default,
// and without one the check reports "no update" at once.
inline constexpr const char* kNewsFeedKey = "NewsFeed";
// The newest version a past check found (update-check bookkeeping).
inline constexpr const char* kNewVersionKey = "NewRssVer";
// Global option that keeps the version check from running.
inline constexpr const char* kNoInternetKey = "NoInternet";

// True when `candidate` is a dotted version number greater than `current` ("1.2" > "1.1.9").
// Texts that are not version numbers are never newer.
bool IsNewerVersion(const QString& candidate, const QString& current);

// Fills Session::RunUpdateCheck and Session::NewVersionText before the main window loads:
// the check runs when a feed address is set and "NoInternet" is not; the known new version is
// the stored one when it is newer than `currentVersion`. Nothing is fetched here.
void PrepareUpdateCheck(Session& session, SettingsStore& settings, const QString& currentVersion);

} // namespace replikat
