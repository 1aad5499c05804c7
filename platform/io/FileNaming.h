#pragma once
// The moments in which a written file gets its name, or a hidden temporary file is made or removed.
// Termination signals that arrive meanwhile end the program only once the moment is over (see
// DeferTerminationWhileNaming in SafeFile.h); before it ends, the program removes the hidden
// temporary files that exist then.
#include <string>

class TNamingScope {
public:
    TNamingScope();
    ~TNamingScope();
    TNamingScope(const TNamingScope&) = delete;
    TNamingScope& operator=(const TNamingScope&) = delete;
};

// The hidden temporary files that exist now. Called inside a naming scope only, so that a signal
// that ends the program never finds the list being changed.
void RememberTemporary(const std::string& name);
void ForgetTemporary(const std::string& name);
