// The catalog loader of compiled modules as the code cache calls it: vdg91
// reads the module's OBJ column with the catalog statements (vdg92, vdg94)
// and places and converts the image as the host-file loader does.
#pragma once

#include <array>
#include <cstdint>

#include "exec_context.h"
#include "run_context.h"
#include "vdg91_loader.h"

// Loads a module from the catalog in the run's version (TEST falls back to
// PROD) into room reserved in the code cache (d61reserve), its code already
// in this machine's byte order and character code, and gives its header
// (in this machine's form), position and length. Status 0, 100 (not in the
// catalog), 16026 (no room), -11 (the column is NULL) or an SQL return code.
void d91getcode(const ModuleKey& key, const Name18& catalogOwner, ExecContext& ec, CodeCache& cache,
                const std::array<char, 4>& version, ModuleHeader& header, std::int32_t& codePosition,
                std::int32_t& length, std::int16_t& status);
