// vdg71 (numbers): the conversions of the operand instructions to a
// DbNumber that the statement handlers (vdg85) and the calls (vdg65) use
// as well; they live below the statements beside the typed values.
#pragma once

#include <cstdint>

#include "dbnumber.h"
#include "exec_context.h"
#include "run_context.h"

// Text (blanks stripped, 1 to 28 characters) to a number with the DECIMALREP
// separators; ok when the conversion reports exact or cut.
void d71texttonumber(ExecContext& ec, const TypedValue& value, DbNumber& number, bool& ok);
void d71inttonumber(std::int32_t value, DbNumber& number, bool& ok);
