#pragma once
// The program's log, Log.txt in the working folder: one plain line per message, CR LF line
// ends, flushed at once. Nothing is written while the log is closed. The writers serialise on
// the log mutex, the innermost lock of the program; they never throw.
#include <filesystem>
#include <string_view>

// Rotates Log0.txt -> Log00.txt and Log.txt -> Log0.txt (copies), opens Log.txt and writes the
// header "{} (utc) QLBY_P3D version {} for Prepar3D v5/v6". std::runtime_error
// "Failed to write file Log.txt" when it cannot be opened; a failed copy raises the
// std::filesystem::filesystem_error.
void gf_openLog();
// The same for another log path (tests and tools); a log already open is closed first.
void gf_openLogAt(const std::filesystem::path& logPath);
// Closes the log; later lines are dropped. For tests; the program never closes it.
void gf_closeLog();
bool gf_logIsOpen();

void gf_logLine(std::string_view text);
void gf_logAlert(std::string_view text);     // "===> " + text
void gf_logIndented(std::string_view text);  // ten blanks + text
// gf_logLine, except that nothing at all happens once a stop or a close is requested.
void gf_logUnlessStopping(std::string_view text);
