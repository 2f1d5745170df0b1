// Stand-ins for the user-settings record until it is part of the
// CommonState: the settings the runtime core reads are kept here by the
// record's address, with their defaults. Each definition leaves this file
// when the settings module provides it.
#include <map>
#include <memory>

#include "vin07_settings.h"

RunSettings& i07settings(CommonState& state)
{
    static std::map<const CommonState*, std::unique_ptr<RunSettings>> settings;
    std::unique_ptr<RunSettings>& slot = settings[&state];
    if (!slot) slot = std::make_unique<RunSettings>();
    return *slot;
}

void i07defaults()
{
    if (gCommonState != nullptr) i07settings(*gCommonState) = RunSettings{};
}

void i07batchdefaults(std::uint8_t) { i07defaults(); }
