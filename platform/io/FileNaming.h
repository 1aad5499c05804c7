#pragma once
// The moments in which a written file gets its name. Termination signals that arrive meanwhile end
// the program only once the name is given (see DeferTerminationWhileNaming in SafeFile.h).
class TNamingScope {
public:
    TNamingScope();
    ~TNamingScope();
    TNamingScope(const TNamingScope&) = delete;
    TNamingScope& operator=(const TNamingScope&) = delete;
};
