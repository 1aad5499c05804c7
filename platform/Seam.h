#pragma once
// Tests replace a service (message boxes, dialogs, URL opener ...) by a fake for one scope.

template <class Service> class ScopedInstall {
public:
    using Installer = void (*)(Service*);
    ScopedInstall(Installer install, Service& fake) : install_(install) { install_(&fake); }
    ~ScopedInstall() { install_(nullptr); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    Installer install_;
};
