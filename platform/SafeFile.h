#pragma once
// Every file the program writes goes through here: the data are written to a temporary file in the
// target's folder, which replaces the target only when everything was written. On failure the old
// file is untouched, the temporary file removed, and the error raised again. An existing file that
// is not a regular file, or has no write permission for its owner or this user, is not replaced:
// "Cannot create file %s".
#include <functional>
#include <string>

class TStream;

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write,
                     bool durable = true);

// Called at program start: a write beyond the process's file-size limit then fails as a short write
// ("Stream write error") instead of ending the program.
void IgnoreFileSizeSignal();
