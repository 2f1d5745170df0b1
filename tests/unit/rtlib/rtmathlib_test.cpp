// The math library's functions taken at their first use: the entry of a
// function gives the results and errno of the function a program binds.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "rt_mathlib.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inputs inside and outside the functions' domains, signed zeros, the
// largest and smallest numbers, infinities and NaN.
constexpr double kInputs[] = {0.5,     -0.5, 0.0,  -0.0, 1.0,   -1.0, 2.0,  -7.25, 710.0,  1e300,
                              -1e-310, 3.5,  -2.5, kInf, -kInf, kNaN, 1e-5, 100.0, -710.0, 0.75};

// Keeps a function's value together with the errno it left, so that both can be compared after the
// two calls.
struct Result {
    double value;
    int error;
};

template <typename F, typename... Args> Result call(F* f, Args... args)
{
    // The math functions set errno on an error but do not clear it on success, so an old value
    // would look like an error of this call.
    errno = 0;
    // The value is stored first so that errno is read directly after the call and before anything
    // else can change it.
    const double value = f(args...);
    return {value, errno};
}

void expectSame(const Result& entry, const Result& bound, const char* name, double x, double y)
{
    // NaN is unequal even to itself, so any NaN is accepted for a NaN. Other values are compared
    // by their bits, because == would take -0.0 for 0.0.
    if (std::isnan(bound.value)) {
        EXPECT_TRUE(std::isnan(entry.value)) << name << "(" << x << ", " << y << ")";
    } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(entry.value), std::bit_cast<std::uint64_t>(bound.value))
            << name << "(" << x << ", " << y << ")";
    }
    EXPECT_EQ(entry.error, bound.error) << name << "(" << x << ", " << y << ")";
}

using Unary = double(double);
using Binary = double(double, double);

TEST(MathEntry, UnaryEntriesGiveTheBoundFunctionsResultsAndErrno)
{
    struct Case {
        const char* name;
        Unary* bound;
    };
    const Case cases[] = {{"acos", ::acos},  {"acosh", ::acosh}, {"asin", ::asin},   {"asinh", ::asinh},
                          {"atan", ::atan},  {"atanh", ::atanh}, {"cos", ::cos},     {"cosh", ::cosh},
                          {"exp", ::exp},    {"log", ::log},     {"round", ::round}, {"sin", ::sin},
                          {"sinh", ::sinh},  {"sqrt", ::sqrt},   {"tan", ::tan},     {"tanh", ::tanh},
                          {"trunc", ::trunc}};
    for (const Case& c : cases) {
        // The entry comes back as a general pointer and has to be cast to the function's true type
        // before it is called.
        auto* const entry = reinterpret_cast<Unary*>(RtMathEntry(c.name));
        ASSERT_NE(entry, nullptr) << c.name;
        // The 0.0 only fills the place of y in a failure message.
        for (const double x : kInputs) expectSame(call(entry, x), call(c.bound, x), c.name, x, 0.0);
    }
}

TEST(MathEntry, BinaryEntriesGiveTheBoundFunctionsResultsAndErrno)
{
    struct Case {
        const char* name;
        Binary* bound;
    };
    const Case cases[] = {{"atan2", ::atan2}, {"fmod", ::fmod}, {"pow", ::pow}};
    for (const Case& c : cases) {
        auto* const entry = reinterpret_cast<Binary*>(RtMathEntry(c.name));
        ASSERT_NE(entry, nullptr) << c.name;
        for (const double x : kInputs) {
            // 20 by 20 inputs make 400 pairs, among them pow(0.0, -1.0) and fmod with a divisor of
            // zero.
            for (const double y : kInputs) expectSame(call(entry, x, y), call(c.bound, x, y), c.name, x, y);
        }
    }
}

TEST(MathEntry, UnknownFunctionIsNullAndErrnoStays)
{
    // A value set beforehand shows both an overwritten and a cleared errno. A different one is
    // used for the lookup that succeeds.
    errno = 1234;
    EXPECT_EQ(RtMathEntry("no_such_math_function"), nullptr);
    EXPECT_EQ(errno, 1234);
    errno = 4321;
    EXPECT_NE(RtMathEntry("sqrt"), nullptr);
    EXPECT_EQ(errno, 4321);
}

} // namespace
