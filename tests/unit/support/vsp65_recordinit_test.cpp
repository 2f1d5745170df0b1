// Initialisers of the run records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "message_numbers.h"
#include "vsp65_recordinit.h"

namespace {

// Spoils run records with values unlike their initial ones, calls the initialiser and checks what
// is left. A field that the initialiser skipped would keep its old value and fail the comparison.
TEST(RunRecordInitialisers, AFreshModuleKey)
{
    ModuleKey key;
    key.module.fill('x');
    key.kind = 3;
    key.letter = 'Q';
    key.value = 9;
    s65initmodulekey(key);
    EXPECT_EQ(key.module, blankName18());
    EXPECT_EQ(key.program, blankName18());
    EXPECT_EQ(key.owner, blankName18());
    EXPECT_EQ(key.kind, 127);
    EXPECT_EQ(key.letter, 'E');
    EXPECT_EQ(key.value, 0);
}

TEST(RunRecordInitialisers, ContextsAreClearedWithTheirKeysInitialised)
{
    ExecContext ec;
    ec.errorFlag = 1;
    ec.messageNumber = msg::kIndexOutside;
    ec.moduleKey.kind = 2;
    s65initexeccontext(ec);
    EXPECT_EQ(ec.errorFlag, 0);
    EXPECT_EQ(ec.messageNumber, 0);
    // The nested key must equal a default ModuleKey as a whole. Plain zeroing of the context is
    // not enough, since an initialised key has blank names, kind 127 and letter 'E'.
    EXPECT_EQ(ec.moduleKey, ModuleKey{});

    RunContext rc;
    rc.running = 1;
    rc.currentModule.kind = 8;
    rc.ip = 40;
    s65initruncontext(rc);
    EXPECT_EQ(rc.running, 0);
    EXPECT_EQ(rc.ip, 0);
    EXPECT_EQ(rc.currentModule, ModuleKey{});

    CallSave save;
    save.ipOffset = 5;
    save.module.kind = 1;
    s65initcallsave(save);
    EXPECT_EQ(save.ipOffset, 0);
    EXPECT_EQ(save.module, ModuleKey{});
}

TEST(RunRecordInitialisers, CodeWordAndBlanks)
{
    std::uint16_t word = 0;
    s65initcodeword(word);
    // Both bytes are 0x7F, so the byte order of the machine does not affect the word.
    EXPECT_EQ(word, 0x7F7F);
    std::array<char, 8> eight{};
    // The array starts with zero bytes, so one position left unwritten makes the comparison with
    // blanks fail.
    s65blank8(eight);
    EXPECT_EQ(std::string(eight.begin(), eight.end()), std::string(8, ' '));
    std::array<char, 80> eighty{};
    s65blank80(eighty);
    EXPECT_EQ(std::string(eighty.begin(), eighty.end()), std::string(80, ' '));
}

} // namespace
