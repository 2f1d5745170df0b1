// Programs with embedded SQL against the stand-in server: a database with
// user SCOTT made once for the suite, a connected session 1 for every test,
// and the interpreter harness running assembled modules on it. The working
// directory is the suite's folder, so the trace file (talma.prot) lands
// there.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testkit/harness.h"
#include "common_state.h"
#include "kscatalog.h"
#include "support/dbnumber_testing.h"
#include "ksserver.h"
#include "korval_wire.h"
#include "rt_db.h"
#include "vdg90_exchange.h"
#include "vin02_commonstate.h"
#include "vin21_session.h"
#include "vin27_connect.h"
#include "session/server_db.h"

namespace sqltest {

using sessiontest::Text;
using sessiontest::Trimmed;

using dbtest::shown;

// Stands between the runtime library's transport and the stand-in server:
// records every request and lets a test shape the reply to it (through the
// server's fault injection) or refuse a connect.
struct Wire {
    struct Request {
        std::int16_t kind = 0;
        std::string text;
    };
    std::vector<Request> requests;
    std::function<void(const Request&)> before; // runs before the server sees the request
    // Runs on the reply as the server wrote it (the packet), before the client reads it.
    std::function<void(const Request&, std::span<std::uint8_t>)> after;
    int refuseOpens = 0; // connects to refuse from now on
    RtDbServer inner{};

    static Wire*& active()
    {
        static Wire* wire = nullptr;
        return wire;
    }
    static std::uint8_t open(std::span<const char> node, std::span<const char> db, std::uint8_t service,
                             std::int32_t& ref, std::array<char, 40>& errorText)
    {
        Wire& w = *active();
        if (w.refuseOpens > 0) {
            --w.refuseOpens;
            errorText = Text<40>("not started");
            return 1;
        }
        return w.inner.open(node, db, service, ref, errorText);
    }
    static std::uint8_t exchange(std::int32_t ref, std::span<std::uint8_t> packet, std::int32_t length,
                                 std::int32_t& replyLength, std::array<char, 40>& errorText)
    {
        Wire& w = *active();
        Request r;
        r.kind = kw::GetI16(packet, kw::kOffKind);
        const int tl = kw::GetI16(packet, kw::kOffTextLength);
        r.text.assign(packet.begin() + kw::kOffBody, packet.begin() + kw::kOffBody + tl);
        w.requests.push_back(r);
        if (w.before) w.before(r);
        const std::uint8_t code = w.inner.exchange(ref, packet, length, replyLength, errorText);
        if (code == 0 && w.after) w.after(r, packet);
        return code;
    }
    static void close(std::int32_t ref) { active()->inner.close(ref); }

    // Requests of a kind since the mark.
    int count(std::int16_t kind, std::size_t from = 0) const
    {
        int n = 0;
        for (std::size_t i = from; i < requests.size(); ++i) n += requests[i].kind == kind ? 1 : 0;
        return n;
    }
};

class SqlProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        oldCwd = std::filesystem::current_path();
        sessiontest::MakeScottDb(folder, "sql", "SQLDB");
        std::filesystem::current_path(folder);
    }

    static void TearDownTestSuite()
    {
        std::filesystem::current_path(oldCwd);
        sessiontest::RemoveFolder(folder);
    }

    void SetUp() override
    {
        KsClearFaults();
        Wire::active() = &wire;
        wire.inner = RtSetDbServer({Wire::open, Wire::exchange, Wire::close});
        i02initstate(gCommonState);
        CommonState& cs = *gCommonState;
        sessiontest::SetUpScottSession(cs, "SQLDB");
        cs.scrambledPassword[1] = sessiontest::Scrambled("TIGER");
        SessionStatus st = SessionStatus::Ok;
        i27connect(4, Text<18>(""), st);
        ASSERT_EQ(st, SessionStatus::Ok);
        direct("DROP TABLE PARTS", true);
        direct("CREATE TABLE PARTS (ID FIXED(5) KEY, NAME CHAR(12), PRICE FIXED(7,2))");
        direct("INSERT INTO PARTS (ID, NAME, PRICE) VALUES (1, 'BOLT', 0.25)");
        direct("INSERT INTO PARTS (ID, NAME, PRICE) VALUES (2, 'NUT', 0.10)");
        direct("COMMIT WORK");
    }

    void TearDown() override
    {
        machine.reset();
        i21releaseall(*gCommonState);
        i21release(*gCommonState);
        i02freestate(gCommonState);
        RtSetDbServer(wire.inner);
        Wire::active() = nullptr;
        KsClearFaults();
    }

    // A statement straight through the session; its return code.
    static std::int16_t direct(std::string_view statement, bool mayFail = false)
    {
        CommonState& cs = *gCommonState;
        i21initpacket(cs, PacketKind::Statement);
        i21puttext4k(cs, std::span<const char>(statement.data(), statement.size()),
                     static_cast<std::int32_t>(statement.size()));
        std::int16_t code = 0;
        d90sqlexecplain(cs, code);
        if (!mayFail) {
            EXPECT_EQ(code, 0) << statement;
        }
        return code;
    }

    // Assembles the program (module MAIN first), runs it and keeps the
    // machine. `whenever` is the run's set of WHENEVER kinds.
    interp::Machine& run(std::string_view source, std::uint8_t whenever = 0,
                         const std::function<void(interp::Machine&)>& prepare = {})
    {
        machine = std::make_unique<interp::Machine>(source);
        EXPECT_EQ(machine->loadError(), "");
        machine->rc.wheneverKinds = whenever;
        if (prepare) prepare(*machine);
        mark = wire.requests.size();
        machine->run("MAIN");
        return *machine;
    }

    std::string sqlText() const { return Trimmed(machine->rc.sqlText); }
    std::string var(std::int32_t n, std::int32_t index = -1) const
    {
        return shown(machine->variable(n, index));
    }

    // The lines of the trace file.
    static std::vector<std::string> traceLines()
    {
        std::ifstream in(folder / "talma.prot");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    Wire wire;
    std::size_t mark = 0; // requests before the program ran
    std::unique_ptr<interp::Machine> machine;
    static inline std::filesystem::path folder;
    static inline std::filesystem::path oldCwd;
};

// A module of the program: its header and the code.
inline std::string module(std::string_view name, std::string_view code, int frame = 8, int params = 0)
{
    std::ostringstream s;
    s << ".module KORVAL TEST " << name << "\n.kind routine\n.params " << params << "\n.frame " << frame
      << "\n"
      << code << "\n";
    return s.str();
}

} // namespace sqltest
