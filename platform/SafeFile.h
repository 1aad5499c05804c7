#pragma once
// Every file the program writes goes through here: the data are written to a temporary file in the
// target's folder, which replaces the target only when everything was written. On failure the old
// file is untouched, the temporary file removed, and the error raised again.
#include <functional>
#include <string>

class TStream;

void WriteFileSafely(const std::string& path, const std::function<void(TStream&)>& write,
                     bool durable = true);
