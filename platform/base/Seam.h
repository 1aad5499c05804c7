#pragma once
// Tests replace a service (message boxes, dialogs, URL opener ...) by a fake for one scope.

// The replacement installed for a service, if any.
template <class Service> Service*& InstalledService() {
    static Service* installed = nullptr;
    return installed;
}

// The installed replacement, else the built-in service.
template <class Service> Service& CurrentService(Service& builtIn) {
    Service* installed = InstalledService<Service>();
    return installed ? *installed : builtIn;
}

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
