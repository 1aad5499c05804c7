// Reading and writing the settings in the current user's registry store.
#include "core/Options.h"

#include "platform/registry/Registry.h"

#include <array>
#include <exception>
#include <variant>

namespace {

using T = TTranchelOptions;
using Member = std::variant<std::string T::*, int32_t T::*, uint8_t T::*, bool T::*>;

struct Setting {
    const char* name;
    Member member;
    int maxValue = -1; // for the 8-bit fields with a range: larger values read as the default
};

// The 21 values in the order they are read and written.
const std::array<Setting, 21> kSettings{{
    {"FileSep", &T::FileSep},
    {"FileNumType", &T::FileNumType, 1},
    {"GenHTML", &T::GenHTML},
    {"Indent", &T::Indent},
    {"ImageRoot", &T::ImageRoot},
    {"ShowHTML", &T::ShowHTML},
    {"BackColor", &T::BackColor},
    {"DispLinks", &T::DispLinks},
    {"FormState", &T::FormState},
    {"MainFormTop", &T::MainFormTop},
    {"MainFormLeft", &T::MainFormLeft},
    {"MainFormRight", &T::MainFormRight},
    {"MainFormBottom", &T::MainFormBottom},
    {"MainColor", &T::MainColor},
    {"MaxDocs", &T::MaxDocs},
    {"SaveAsType", &T::SaveAsType, 2},
    {"JPGCompQty", &T::JPGCompQty},
    {"JPGUseProg", &T::JPGUseProg},
    {"GIFUseProg", &T::GIFUseProg},
    {"GIFTrans", &T::GIFTrans},
    {"GIFTransColor", &T::GIFTransColor},
}};

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Raises at a value that ends the reading.
void ReadSetting(const TRegistry& reg, const Setting& s, T& options) {
    std::visit(Overloaded{
                   [&](std::string T::*m) { options.*m = reg.ReadString(s.name); },
                   [&](int32_t T::*m) { options.*m = reg.ReadInteger(s.name); },
                   [&](uint8_t T::*m) {
                       auto value = static_cast<uint8_t>(reg.ReadInteger(s.name) & 0xFF);
                       if (s.maxValue < 0 || value <= s.maxValue) options.*m = value;
                   },
                   [&](bool T::*m) { options.*m = reg.ReadBool(s.name); },
               },
               s.member);
}

void WriteSetting(TRegistry& reg, const Setting& s, const T& options) {
    std::visit(Overloaded{
                   [&](std::string T::*m) { reg.WriteString(s.name, options.*m); },
                   [&](int32_t T::*m) { reg.WriteInteger(s.name, options.*m); },
                   [&](uint8_t T::*m) { reg.WriteInteger(s.name, options.*m); },
                   [&](bool T::*m) { reg.WriteBool(s.name, options.*m); },
               },
               s.member);
}

std::string SettingsKey() {
    return std::string(RegistryKey) + RegistryVersionKey;
}
std::string OldSettingsKey() {
    return std::string(OldRegistryKey) + RegistryVersionKey;
}
std::string PrevDocsKeyPath() {
    return SettingsKey() + PrevDocsKey;
}

// Deletes the older key, then writes every value and the reopen list; false when something was not
// written.
bool WriteToRegistry(TRegistry& reg, const T& options) {
    bool complete = true;
    if (reg.KeyExists(OldSettingsKey())) {
        reg.DeleteKey(OldSettingsKey());
        reg.DeleteKey(OldRegistryKey);
    }
    if (reg.OpenKey(SettingsKey(), true)) {
        for (const Setting& s : kSettings) {
            try {
                WriteSetting(reg, s, options);
            } catch (const std::exception&) {
                complete = false;
            }
        }
    } else {
        complete = false;
    }
    if (reg.OpenKey(PrevDocsKeyPath(), true)) {
        for (const std::string& name : reg.GetValueNames())
            if (!reg.DeleteValue(name)) complete = false;
        for (std::size_t i = 0; i < options.PrevDocs.size(); ++i) {
            try {
                reg.WriteString(std::to_string(i + 1), options.PrevDocs[i]);
            } catch (const std::exception&) {
                complete = false;
            }
        }
    } else {
        complete = false;
    }
    return complete;
}

} // namespace

void TTranchelOptions::LoadFromRegistry() {
    try {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(OldSettingsKey()) || reg.OpenKeyReadOnly(SettingsKey())) {
            try {
                for (const Setting& s : kSettings)
                    ReadSetting(reg, s, *this);
            } catch (const std::exception&) {
                // The failing value and the later ones keep their defaults.
            }
        }
        reg.CloseKey();
        if (reg.OpenKeyReadOnly(PrevDocsKeyPath())) {
            PrevDocs.clear();
            for (const std::string& name : reg.GetValueNames()) {
                TRegDataType type = reg.GetDataType(name);
                // A value of another type would stop every later start-up: leave it out.
                if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString) continue;
                PrevDocs.push_back(reg.ReadString(name));
            }
        }
    } catch (const std::exception&) {
        // Settings that cannot be read keep their defaults.
    }
}

bool TTranchelOptions::SaveToRegistry() noexcept {
    bool complete = true;
    saveError_.clear();
    try {
        TRegistry reg;
        // One write of the store for everything, however long the reopen list was.
        reg.BeginUpdate();
        try {
            complete = WriteToRegistry(reg, *this);
        } catch (...) {
            complete = false;
        }
        if (!reg.EndUpdate()) {
            complete = false;
            saveError_ = reg.WriteError();
        }
    } catch (...) {
        complete = false;
    }
    return complete;
}
