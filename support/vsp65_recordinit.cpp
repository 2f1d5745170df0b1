// vsp65: initialisers of the run records.
#include "vsp65_recordinit.h"

#include <algorithm>

// Each record is overwritten whole with a freshly built object, so its start values are the member
// defaults of its type and nothing of the earlier contents survives.
void s65initmodulekey(ModuleKey& key) { key = ModuleKey{}; }

void s65initexeccontext(ExecContext& context) { context = ExecContext{}; }

void s65initruncontext(RunContext& context) { context = RunContext{}; }

void s65initcallsave(CallSave& record) { record = CallSave{}; }

void s65initcodeword(std::uint16_t& word) { word = 0x7F7F; }

void s65blank8(std::span<char, 8> area) { std::fill(area.begin(), area.end(), ' '); }

void s65blank80(std::span<char, 80> area) { std::fill(area.begin(), area.end(), ' '); }
