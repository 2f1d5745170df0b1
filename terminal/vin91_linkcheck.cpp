// Link-check collector of the session and terminal modules; it lives in the
// terminal folder, the higher of the two layers whose modules it lists.
#include "vin91_linkcheck.h"

#include <array>

#include "vin01_statusreset.h"
#include "vin02_commonstate.h"
#include "vin03_messages.h"
#include "vin04_messagetexts.h"
#include "vin20_sessionops.h"
#include "vin21_session.h"
#include "vin25_logon.h"
#include "vin27_connect.h"
#include "vin32_codetables.h"
#include "vin33_texts.h"
#include "vin35_inttext.h"
#include "vin40_numbermasks.h"
#include "vin41_datetime.h"
#include "vin60_hostnames.h"
#include "vin71_command.h"
#include "vin10_editor.h"
#include "vin14_linebuffer.h"
#include "vin26_logo.h"
#include "vin61_print.h"
#include "vsp60_bytes.h"

namespace {

// Tag, expected interface version, link-check function. A null function is a
// module that this build does not hold yet.
constexpr std::array<LinkCheckEntry, 36> kModules{{
    {"IN91", 2209, i91linkcheck}, {"IN41", 2190, i41linkcheck}, {"IN40", 2190, i40linkcheck},
    {"IN32", 2191, i32linkcheck}, {"IN21", 2190, i21linkcheck}, {"IN02", 2190, i02linkcheck},
    {"IN71", 2190, i71linkcheck}, {"IN61", 2190, i61linkcheck}, {"IN60", 2190, i60linkcheck},
    {"IN57", 2190, nullptr},      {"IN56", 2190, nullptr},      {"IN54", 2190, nullptr},
    {"IN53", 2190, nullptr},      {"IN52", 2190, nullptr},      {"IN51", 2190, nullptr},
    {"IN50", 2190, nullptr},      {"IN35", 2190, i35linkcheck}, {"IN33", 2190, i33linkcheck},
    {"IN27", 2190, i27linkcheck}, {"IN26", 2190, i26linkcheck}, {"IN25", 2191, i25linkcheck},
    {"IN20", 2190, i20linkcheck}, {"IN16", 2190, nullptr},      {"IN15", 2190, nullptr},
    {"IN14", 2190, i14linkcheck}, {"IN13", 2190, nullptr},      {"IN12", 2190, nullptr},
    {"IN11", 2190, nullptr},      {"IN10", 2209, i10linkcheck}, {"IN09", 2190, nullptr},
    {"IN08", 2190, nullptr},      {"IN07", 2190, nullptr},      {"IN05", 2190, nullptr},
    {"IN04", 2190, i04linkcheck}, {"IN03", 2190, i03linkcheck}, {"IN01", 2190, i01linkcheck},
}};

} // namespace

std::int32_t i91linkcheck() { return 220920727; }

std::span<const LinkCheckEntry> i91linklist() { return kModules; }

void i91checklinks() { s60linkcheckall(kModules); }
