// A small client for the server tests: a database in a temporary folder,
// requests built byte by byte, replies read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kscatalog.h"
#include "kssession.h"
#include "ksserver.h"
#include "ksvalues.h"
#include "korval_wire.h"
#include "sql_packet.h"
#include "vsp60_bytes.h"

namespace kstest {

inline std::vector<uint8_t> Num(int64_t v, int digits = 18)
{
    // The buffer is as wide as a number of `digits` digits, and that has to match the parameter: a
    // FIXED(5) key is sent as Num(key, 5).
    std::vector<uint8_t> b(static_cast<std::size_t>(kw::DbNumberBytes(digits)));
    ks::EncodeDbNumber(ks::DecimalFromInt64(v), digits, 0, b);
    return b;
}

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

inline std::array<uint8_t, 24> Scrambled(std::string_view password)
{
    // The password is put in upper case and padded with blanks or cut to 18 bytes before it is
    // scrambled. The upper case lets "secret" in Logon match the "SECRET" that SetUp stored.
    std::array<unsigned char, 18> field;
    field.fill(' ');
    for (std::size_t i = 0; i < password.size() && i < 18; ++i)
        field[i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(password[i])));
    std::array<unsigned char, 24> out{};
    s60pwscramble(field, out);
    std::array<uint8_t, 24> r{};
    std::copy(out.begin(), out.end(), r.begin());
    return r;
}

struct ParamInfo {
    uint8_t io = 0;
    uint8_t type = 0;
    uint8_t digits = 0;
    int length = 0; // value bytes behind the defined byte
    int pos = 0;
};

struct Reply {
    int16_t rc = 0;
    int16_t errPos = 0;
    std::vector<uint8_t> text;
    std::vector<uint8_t> data;
    std::string Text() const { return {text.begin(), text.end()}; }
    // Parse reply pieces.
    ParseId Pid() const
    {
        // Needs at least 12 bytes of data, so check the rc of the parse first.
        ParseId id{};
        std::copy_n(data.begin(), 12, id.begin());
        return id;
    }
    std::vector<ParamInfo> Params(int size = 8, int offset = 0) const
    {
        std::vector<ParamInfo> r;
        const int n = kw::GetI16(text, 0);
        for (int i = 0; i < n; ++i) {
            // The text begins with a two-byte count and the descriptions follow, each `size` bytes
            // long; `offset` skips to the eight bytes read here. With the defaults the second one
            // starts at byte 10.
            auto d = std::span(text).subspan(static_cast<std::size_t>(2 + size * i + offset), 8);
            ParamInfo p;
            p.io = d[1];
            p.type = d[2];
            p.digits = d[3];
            // Lengths in the reply count the defined byte, so 1 is taken off: CHAR(20) comes as 21
            // and gives 20. Types 19 to 22 with digits use the digits themselves as the length.
            p.length = p.digits != 0 && !(p.type >= 19 && p.type <= 22) ? d[5] - 1
                       : p.digits != 0                                  ? p.digits
                                                                        : kw::GetI16(d, 4) - 1;
            p.pos = kw::GetI16(d, 6);
            r.push_back(p);
        }
        return r;
    }
};

// A server database made for the test and removed after it.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run side by side apart, and the counter the
        // tests within one of them.
        dir_ = std::filesystem::temp_directory_path() /
               ("ks_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        ::setenv("TALMA_DATA", dir_.c_str(), 1);
        std::string err;
        auto db = ks::Db::Open(ks::DatabasePath("TESTDB"), true, err);
        ASSERT_TRUE(db) << err;
        // The catalog has to exist before users are stored in it. These calls return an error that
        // tests as true, hence ASSERT_FALSE.
        ASSERT_FALSE(ks::CreateCatalog(*db, "SYSDBA")) << "catalog";
        ASSERT_FALSE(ks::StoreUser(*db, {"ALICE", ks::UserKind::Dba, "SYSDBA", ""}, "SECRET"));
        ASSERT_FALSE(ks::StoreUser(*db, {"BOB", ks::UserKind::Standard, "SYSDBA", ""}, "HUNTER2"));
        KsClearFaults();
    }
    void TearDown() override
    {
        // Connections are closed before their database folder goes. Clearing the faults keeps one
        // injected by this test out of the next, and the error code keeps a failed removal from
        // throwing.
        for (int32_t r : refs_) KsClose(r);
        KsClearFaults();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    int32_t Open()
    {
        int32_t ref = 0;
        std::array<char, 40> text{};
        EXPECT_EQ(KsOpen("", "TESTDB", 0, ref, text), 0);
        refs_.push_back(ref);
        return ref;
    }

    // Kind 0 is a direct statement, 1 a parse and 2 an execute. Each request needs a new Start,
    // because Send leaves the reply in the same packet.
    void Start(int16_t kind)
    {
        pkt_.bytes.fill(0);
        kw::Header h;
        h.kind = kind;
        h.appId = {'6', '1', '1', '1', '2', 'V', 'X', 'R'};
        kw::WriteHeader(pkt_.all(), h);
        text_ = 0;
        data_ = 0;
    }
    // All text has to be in place before the first Item or Append: the data part starts where the
    // text ends, so later text would overwrite it.
    void Text(std::string_view s)
    {
        std::copy(s.begin(), s.end(), pkt_.body().begin() + text_);
        text_ += static_cast<int>(s.size());
    }
    void TextBytes(std::span<const uint8_t> s)
    {
        std::copy(s.begin(), s.end(), pkt_.body().begin() + text_);
        text_ += static_cast<int>(s.size());
    }
    // An item at 1-based data position p (the data length grows to cover it).
    void Item(int p, uint8_t def, std::span<const uint8_t> value)
    {
        // The defined byte goes to p and the value behind it: 18 bytes at position 26 end at 44,
        // which becomes the data length. A lower position filled later does not shorten it.
        auto at = pkt_.body().begin() + text_ + p - 1;
        *at = def;
        std::copy(value.begin(), value.end(), at + 1);
        data_ = std::max(data_, p + static_cast<int>(value.size()));
    }
    void Append(std::span<const uint8_t> bytes)
    {
        std::copy(bytes.begin(), bytes.end(), pkt_.body().begin() + text_ + data_);
        data_ += static_cast<int>(bytes.size());
    }
    uint8_t* DataAt(int p) { return pkt_.body().data() + text_ + p - 1; }
    int DataLength() const { return data_; }
    int TextLength() const { return text_; }

    Reply Send(int32_t ref, uint8_t* transport = nullptr)
    {
        kw::PutI16(pkt_.all(), kw::kOffTextLength, static_cast<int16_t>(text_));
        kw::PutI16(pkt_.all(), kw::kOffDataLength, static_cast<int16_t>(data_));
        int32_t len = 0;
        std::array<char, 40> err{};
        uint8_t code = KsExchange(ref, pkt_.bytes, kw::PacketLength(text_, data_), len, err);
        if (transport) *transport = code;
        Reply r;
        // A transport failure gives an empty Reply whose rc is still 0, so a test of such failures
        // has to look at *transport.
        if (code != 0) return r;
        kw::Header h = kw::ReadHeader(pkt_.all());
        r.rc = h.returnCode;
        r.errPos = h.errorPosition;
        auto body = pkt_.body();
        r.text.assign(body.begin(), body.begin() + h.textLength);
        r.data.assign(body.begin() + h.textLength, body.begin() + h.textLength + h.dataLength);
        return r;
    }

    Reply Connect(int32_t ref, std::string_view user, std::string_view password)
    {
        Start(0);
        std::string name(user);
        name.resize(18, ' ');
        Text("CONNECT \"" + name + "\" IDENTIFIED BY :PW  ISOLATION LEVEL 1");
        auto pw = Scrambled(password);
        // The defined byte and the 24 scrambled bytes take positions 1 to 25, so the client name
        // follows at 26.
        Item(1, 0, pw);
        std::string client(18, ' ');
        Item(26, 0, Bytes(client));
        return Send(ref);
    }

    int32_t Logon()
    {
        int32_t ref = Open();
        Reply r = Connect(ref, "ALICE", "secret");
        EXPECT_EQ(r.rc, 0) << r.Text();
        return ref;
    }

    // Runs a statement as korval-admin does (the catalog tables are written
    // by their owner and korval-admin only) and commits it.
    void AsAdmin(std::string_view sql)
    {
        std::string err;
        // This session works on the database directly, not through KsExchange, so the packet and
        // the open connections are left alone.
        ks::Session admin(ks::Db::Open(ks::DatabasePath("TESTDB"), false, err), 0, 0);
        admin.LogOnAs({"SYSDBA", ks::UserKind::SuperDba, "SYSDBA", ""});
        ks::SqlError e = admin.RunText(sql, nullptr, nullptr);
        EXPECT_FALSE(e) << sql << ": " << e.text;
        EXPECT_FALSE(admin.Commit());
    }

    Reply Direct(int32_t ref, std::string_view sql, int16_t kind = 0)
    {
        Start(kind);
        Text(sql);
        return Send(ref);
    }
    // A direct statement whose data part is the byte 0xFF and the bytes.
    Reply DirectWith(int32_t ref, std::string_view sql, std::span<const uint8_t> bytes)
    {
        Start(0);
        Text(sql);
        const uint8_t mark = 0xFF;
        Append(std::span(&mark, 1));
        Append(bytes);
        return Send(ref);
    }
    Reply ParseStmt(int32_t ref, std::string_view sql)
    {
        Start(1);
        Text(sql);
        return Send(ref);
    }
    void StartExecute(const ParseId& id)
    {
        // The id travels in the text part. The request is not sent yet, so the caller can add
        // parameters with Item.
        Start(2);
        TextBytes(id);
    }

    SqlPacket pkt_;
    int text_ = 0;
    int data_ = 0;
    std::filesystem::path dir_;
    std::vector<int32_t> refs_;
    // Static because googletest makes a new fixture object for each test.
    static inline int counter_ = 0;
};

// The number in an item's bytes (behind the defined byte).
inline int64_t NumberAt(const std::vector<uint8_t>& d, std::size_t off, int bytes = 10)
{
    // `off` counts from 0, unlike the positions given to Item, which count from 1.
    auto v = ks::DecodeDbNumber(std::span(d).subspan(off, static_cast<std::size_t>(bytes)));
    // Bytes that do not decode give a number the tests do not expect, so the comparison fails
    // without reading an empty result.
    return v ? v->ToInt64() : -999999;
}

} // namespace kstest
