// Link-check collector of the session and terminal modules.
#include "vin91.h"

#include <array>

#include "vin01.h"
#include "vin02.h"
#include "vin03.h"
#include "vin04.h"
#include "vin20.h"
#include "vin21.h"
#include "vin25.h"
#include "vin27.h"
#include "vin32.h"
#include "vin33.h"
#include "vin35.h"
#include "vin40.h"
#include "vin41.h"
#include "vin60.h"
#include "vin14.h"
#include "vsp60.h"

namespace {

// Tag, expected interface version, link-check function. A null function is a
// module that this build does not hold yet.
constexpr std::array<LinkCheckEntry, 36> kModules{{
    {"IN91", 2209, i91linkcheck},
    {"IN41", 2190, i41linkcheck},
    {"IN40", 2190, i40linkcheck},
    {"IN32", 2191, i32linkcheck},
    {"IN21", 2190, i21linkcheck},
    {"IN02", 2190, i02linkcheck},
    {"IN71", 2190, nullptr},
    {"IN61", 2190, nullptr},
    {"IN60", 2190, i60linkcheck},
    {"IN57", 2190, nullptr},
    {"IN56", 2190, nullptr},
    {"IN54", 2190, nullptr},
    {"IN53", 2190, nullptr},
    {"IN52", 2190, nullptr},
    {"IN51", 2190, nullptr},
    {"IN50", 2190, nullptr},
    {"IN35", 2190, i35linkcheck},
    {"IN33", 2190, i33linkcheck},
    {"IN27", 2190, i27linkcheck},
    {"IN26", 2190, nullptr},
    {"IN25", 2191, i25linkcheck},
    {"IN20", 2190, i20linkcheck},
    {"IN16", 2190, nullptr},
    {"IN15", 2190, nullptr},
    {"IN14", 2190, i14linkcheck},
    {"IN13", 2190, nullptr},
    {"IN12", 2190, nullptr},
    {"IN11", 2190, nullptr},
    {"IN10", 2209, nullptr},
    {"IN09", 2190, nullptr},
    {"IN08", 2190, nullptr},
    {"IN07", 2190, nullptr},
    {"IN05", 2190, nullptr},
    {"IN04", 2190, i04linkcheck},
    {"IN03", 2190, i03linkcheck},
    {"IN01", 2190, i01linkcheck},
}};

} // namespace

// Begins with 2209, the version kModules lists for IN91; i60linkcheck pairs with its entry in the
// same way, 219020629 against 2190. Keep the value and the entry in step when either changes.
std::int32_t i91linkcheck() { return 220920727; }

// The view refers to a constant table with static storage, so it stays valid for the whole run. It
// includes the entries whose function is null, so test the pointer before calling through it.
std::span<const LinkCheckEntry> i91linklist()
{
    return kModules;
}

// Hands over the whole table, this module's own entry first and the null entries included; nothing
// is filtered here and no result comes back to the caller.
void i91checklinks()
{
    s60linkcheckall(kModules);
}
