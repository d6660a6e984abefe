#pragma once
// The two plain-text trace files of face verification: the challenge log
// (".challenge.log": the screen, the liveness engine and the identity check)
// and the face-direction log (".facedir.log"). Both lie in the user's profile
// folder (USERPROFILE; HOME off Windows), or the current folder when that is
// unset; each path is fixed at its first use in a run. Lines are
// "HH:mm:ss.zzz text", appended and flushed at once, in UTF-8; a write that
// fails is dropped without a message, so the flow never depends on the disk.

#include <QString>

namespace app::face_dir_log {

void challengeLog(const QString& text);
void faceDirLog(const QString& text);
// "================ SESSION: <label> ================" to the challenge log.
void challengeSession(const QString& label);
// "================ SESSION: enter face screen ================" to the face-direction log.
void faceDirSession();
// Deletes the challenge log when it exists (a failure is printed).
void clearChallengeLog();

QString challengeLogPath();
QString faceDirLogPath();

// Forgets both paths, so the next use looks the folder up again (tests).
void resetPathsForTests();

}  // namespace app::face_dir_log
